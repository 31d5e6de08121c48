/*
 * Turns a set-up step into the text it is saved as, and saved text back into a step. Each name
 * written by savedName reads back as the same step, so the two must change together.
 */
#include "ui/onboarding/OnboardingState.h"

namespace tarvo::OnboardingState {

std::string_view savedName(Step step) {
  switch (step) {
    case Step::welcome:
      return "welcome";
    case Step::signIn:
      return "signIn";
    case Step::accessibility:
      return "accessibility";
    case Step::tryIt:
      return "tryIt";
  }
  // Reached only by a value outside the enum.
  return "welcome";
}

Step step(const std::optional<std::string>& saved) {
  if (!saved) return Step::welcome;
  // "screenRecording", "chrome" and "hotkey" were steps of earlier versions of the flow.
  if (*saved == "signIn" || *saved == "screenRecording" || *saved == "chrome") return Step::signIn;
  if (*saved == "accessibility") return Step::accessibility;
  if (*saved == "tryIt" || *saved == "hotkey") return Step::tryIt;
  return Step::welcome;
}

}  // namespace tarvo::OnboardingState
