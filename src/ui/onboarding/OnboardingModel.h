#pragma once
// The state behind the set-up window: the step (always derived from the three progress flags), the
// saved step under "onboardingStep", the Accessibility poll with its recovery hint, and the watch
// of the timings log for the user's first capture on the try-it step.
//
// GUI thread only. Timers come from the Scheduler; every timer holds the model weakly, so one that
// fires after the model is gone does nothing. Every change emits changed(). The timings log is read
// only on a worker (a heavy user's is tens of megabytes), one read at a time; a read that lands
// after its step ended, or after the model is gone, changes nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "ui/onboarding/OnboardingServices.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/onboarding/TryItPollSnapshot.h"

namespace tarvo {

class MainExecutor;
class PreferenceDomain;
class Scheduler;
class TimerHandle;

// What the Accessibility card draws from.
struct AccessibilityCardState {
  bool granted = false;
  bool pressed = false;
  bool recoveryElapsed = false;
  friend bool operator==(const AccessibilityCardState&, const AccessibilityCardState&) = default;
};

class OnboardingModel final : public QObject {
  Q_OBJECT

 public:
  using Step = OnboardingState::Step;
  using Permissions = OnboardingState::Permissions;

  static constexpr double kPollInterval = 0.5;    // seconds, both polls
  static constexpr double kRecoveryAfter = 30.0;  // seconds after the first press
  static constexpr const char* kStepKey = "onboardingStep";
  static constexpr const char* kCompleteKey = "onboardingComplete";

  // Resumes at once: the saved step and the flags it implies, then the step rule.
  explicit OnboardingModel(const OnboardingServices& services, QObject* parent = nullptr);
  ~OnboardingModel() override;

  Step step() const { return step_; }
  const Permissions& permissions() const { return permissions_; }
  const std::optional<std::string>& tryItHeader() const { return tryItHeader_; }
  bool tryItWaiting() const { return tryItWaiting_; }
  const std::optional<std::string>& tryItFailureMessage() const { return tryItFailureMessage_; }
  // Whether the capture the try-it step saw was kept in Tarvo rather than put on the clipboard.
  bool tryItKeptOnly() const { return tryItKeptOnly_; }
  bool accessibilityPressed() const { return accessibilityPressed_; }
  bool accessibilityRecoveryElapsed() const { return accessibilityRecoveryElapsed_; }
  // The log as the try-it step found it; none until the step's first read lands.
  const std::optional<TryItPollSnapshot>& tryItBaseline() const { return tryItBaseline_; }
  AccessibilityCardState accessibilityCardState() const;
  bool isAccessibilityPolling() const { return accessibilityPollTimer_ != nullptr; }
  bool isTryItPolling() const { return tryItPollTimer_ != nullptr; }

  // The welcome card's begin action.
  void begin();
  // Derives the step from the flags and publishes it.
  void recomputeStep();
  // The sign-in card's "Continue": only on the sign-in step.
  void signInDone();
  // The Accessibility card's button: every press asks and opens the settings; the first also starts
  // the recovery clock.
  void requestAccessibilityAccess();
  // Back: from sign-in to welcome, from Accessibility to sign-in; elsewhere nothing.
  void goBack();
  // Stops both polls (finishing, or the window going away).
  void stopPolls();

  // The saved step when present and not empty.
  static std::optional<std::string> storedOnboardingStep(PreferenceDomain& preferences);

 signals:
  void changed();

 private:
  void start();
  void publishStep(Step next);
  void startAccessibilityPoll();
  void pollAccessibility();
  void startTryItPoll();
  void pollTryIt();
  void readTryItLog();
  void judgeTryIt(const TryItPollSnapshot& now);
  void stopAccessibilityPoll();
  void stopTryItPoll();
  // A repeating timer of kPollInterval running `tick` on this model while it exists.
  std::shared_ptr<TimerHandle> repeat(void (OnboardingModel::*tick)());
  std::optional<std::string> capturedHeader() const;

  OnboardingServices services_;
  Scheduler& scheduler_;
  MainExecutor& main_;
  PreferenceDomain& preferences_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);

  Step step_ = Step::welcome;
  Permissions permissions_;
  std::optional<std::string> tryItHeader_;
  bool tryItWaiting_ = true;
  std::optional<std::string> tryItFailureMessage_;
  bool tryItKeptOnly_ = false;
  bool accessibilityPressed_ = false;
  bool accessibilityRecoveryElapsed_ = false;
  std::shared_ptr<TimerHandle> accessibilityPollTimer_;
  std::shared_ptr<TimerHandle> tryItPollTimer_;
  std::optional<TryItPollSnapshot> tryItBaseline_;
  std::uint64_t tryItReads_ = 0;  // the latest read's number: only its result applies
  bool tryItReading_ = false;     // the latest read has not landed
  bool pollsStarted_ = false;
};

}  // namespace tarvo
