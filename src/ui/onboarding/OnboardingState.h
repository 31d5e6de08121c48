#pragma once
// The set-up steps and the three progress flags the current step follows from. The step is saved
// under "onboardingStep" by name; names of steps of earlier versions still resume sensibly.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::OnboardingState {

enum class Step { welcome = 0, signIn = 1, accessibility = 2, tryIt = 3 };

inline constexpr std::array<Step, 4> kAllSteps = {Step::welcome, Step::signIn, Step::accessibility,
                                                  Step::tryIt};

struct Permissions {
  bool started = false;
  bool signInReady = false;
  bool accessibilityReady = false;
  friend bool operator==(const Permissions&, const Permissions&) = default;
};

// "welcome", "signIn", "accessibility", "tryIt".
std::string_view savedName(Step step);
// Exact names only; absent or unknown text gives welcome.
Step step(const std::optional<std::string>& forSavedStep);

}  // namespace tarvo::OnboardingState
