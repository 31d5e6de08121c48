/*
 * Moves the set-up window through its steps by turning events into progress flags and deriving the
 * step from those flags. Button actions, the saved step and the Accessibility poll change flags,
 * recomputeStep() applies the rule, and publishStep() saves the result, emits changed() and
 * switches polls. On the try-it step a worker reads the timings log: the first result becomes the
 * baseline and later ones are judged against it. Delayed closures check alive_, and a read also
 * carries a number, so late results drop out. publishStep() can re-enter itself, because starting
 * the Accessibility poll may finish that step at once.
 */
#include "ui/onboarding/OnboardingModel.h"

#include <nlohmann/json.hpp>

#include "core/CaptureStatus.h"
#include "history/MCPActivity.h"
#include "platform/prefs/Preferences.h"
#include "support/Scheduler.h"
#include "support/Text.h"

namespace tarvo {
namespace {

// A timer that fires every interval until cancelled. Each firing arms the next one before the
// tick runs, so a tick that cancels the timer leaves nothing scheduled.
class RepeatingTimer final : public TimerHandle, public std::enable_shared_from_this<RepeatingTimer> {
 public:
  static std::shared_ptr<RepeatingTimer> start(Scheduler& scheduler, Seconds interval,
                                               std::function<void()> tick) {
    // A shared_ptr must own the object before arm() runs: inside the constructor weak_from_this()
    // would be empty and the first firing would do nothing. The private constructor rules out
    // std::make_shared.
    std::shared_ptr<RepeatingTimer> timer(new RepeatingTimer(scheduler, interval, std::move(tick)));
    timer->arm();
    return timer;
  }

  void cancel() override {
    cancelled_ = true;
    if (auto next = std::exchange(next_, nullptr)) next->cancel();
  }

 private:
  RepeatingTimer(Scheduler& scheduler, Seconds interval, std::function<void()> tick)
      : scheduler_(scheduler), interval_(interval), tick_(std::move(tick)) {}

  void arm() {
    // Held weakly, so a scheduled firing does not keep the timer alive: releasing the last handle
    // ends the repetition even without cancel().
    std::weak_ptr<RepeatingTimer> weak = weak_from_this();
    next_ = scheduler_.schedule(interval_, [weak] {
      auto timer = weak.lock();
      if (!timer || timer->cancelled_) return;
      timer->arm();
      auto tick = timer->tick_;  // the tick may cancel and release the timer
      tick();
    });
  }

  Scheduler& scheduler_;
  Seconds interval_;
  std::function<void()> tick_;
  std::shared_ptr<TimerHandle> next_;
  bool cancelled_ = false;
};

}  // namespace

OnboardingModel::OnboardingModel(const OnboardingServices& services, QObject* parent)
    : QObject(parent),
      services_(services),
      scheduler_(services.scheduler),
      main_(services.main),
      preferences_(services.preferences) {
  // The changed() emitted from here reaches nobody, since nothing can be connected during
  // construction; the resumed state has to be read through the accessors.
  start();
}

OnboardingModel::~OnboardingModel() {
  stopPolls();
}

AccessibilityCardState OnboardingModel::accessibilityCardState() const {
  return {permissions_.accessibilityReady, accessibilityPressed_, accessibilityRecoveryElapsed_};
}

std::optional<std::string> OnboardingModel::storedOnboardingStep(PreferenceDomain& preferences) {
  auto saved = preferences.string(kStepKey);
  if (!saved || saved->empty()) return std::nullopt;
  return saved;
}

void OnboardingModel::start() {
  // Setup run again after finishing starts over, whatever step was saved.
  const bool complete = preferences_.boolOr(kCompleteKey, false);
  const Step saved = OnboardingState::step(complete ? std::nullopt : storedOnboardingStep(preferences_));
  // A saved step implies the flags of the steps before it: Accessibility gives started and
  // signInReady, from which the rule derives Accessibility again.
  permissions_.started = saved != Step::welcome;
  permissions_.signInReady = saved == Step::accessibility || saved == Step::tryIt;
  permissions_.accessibilityReady = saved == Step::tryIt;
  recomputeStep();
}

void OnboardingModel::recomputeStep() {
  const auto rule = [](const Permissions& p) {
    if (!p.started) return Step::welcome;
    if (!p.signInReady) return Step::signIn;
    if (!p.accessibilityReady) return Step::accessibility;
    return Step::tryIt;
  };
  Step next = rule(permissions_);
  // Trust can be revoked outside the app, so a set flag is not enough to enter the last step. With
  // all three flags set and no trust, accessibilityReady is cleared and the rule gives the
  // Accessibility step, whose poll waits for the grant.
  if (next == Step::tryIt && !services_.permissions.accessibilityTrusted()) {
    permissions_.accessibilityReady = false;
    next = rule(permissions_);
  }
  publishStep(next);
}

void OnboardingModel::publishStep(Step next) {
  const Step old = step_;
  step_ = next;
  preferences_.set(kStepKey, std::string(OnboardingState::savedName(next)));
  emit changed();
  // Publishing the same step again saves and announces it but leaves its poll, baseline and
  // failure message alone. It also means that a poll ended by stopPolls() comes back only through
  // a change of step.
  if (old == next && pollsStarted_) return;
  pollsStarted_ = true;
  if (next != Step::accessibility) stopAccessibilityPoll();
  if (next == Step::tryIt) {
    startTryItPoll();
    return;
  }
  stopTryItPoll();
  if (next == Step::accessibility) startAccessibilityPoll();
}

void OnboardingModel::begin() {
  permissions_.started = true;
  recomputeStep();
}

void OnboardingModel::signInDone() {
  if (step_ != Step::signIn) return;
  permissions_.signInReady = true;
  recomputeStep();
}

void OnboardingModel::goBack() {
  if (step_ == Step::signIn)
    permissions_.started = false;
  else if (step_ == Step::accessibility)
    permissions_.signInReady = false;
  else
    return;
  recomputeStep();
}

void OnboardingModel::requestAccessibilityAccess() {
  // Every press switches the support on (it may have been switched off since) and opens the settings.
  const bool first = !std::exchange(accessibilityPressed_, true);
  if (first) emit changed();
  services_.permissions.requestAccessibility();
  services_.permissions.openAccessibilityPane();
  if (!first) return;
  // The handle of this one-shot is not kept, so the destructor cannot cancel it; the weak alive_
  // is what stops it.
  std::weak_ptr<int> alive = alive_;
  scheduler_.schedule(Seconds(kRecoveryAfter), [this, alive] {
    if (!alive.lock() || permissions_.accessibilityReady) return;
    accessibilityRecoveryElapsed_ = true;
    emit changed();
  });
}

void OnboardingModel::stopPolls() {
  stopAccessibilityPoll();
  stopTryItPoll();
}

void OnboardingModel::stopAccessibilityPoll() {
  if (auto timer = std::exchange(accessibilityPollTimer_, nullptr)) timer->cancel();
}

void OnboardingModel::stopTryItPoll() {
  if (auto timer = std::exchange(tryItPollTimer_, nullptr)) timer->cancel();
  ++tryItReads_;  // a read still running lands on nothing
  tryItReading_ = false;
}

std::shared_ptr<TimerHandle> OnboardingModel::repeat(void (OnboardingModel::*tick)()) {
  std::weak_ptr<int> alive = alive_;
  return RepeatingTimer::start(scheduler_, Seconds(kPollInterval), [this, alive, tick] {
    if (alive.lock()) (this->*tick)();
  });
}

void OnboardingModel::startAccessibilityPoll() {
  stopAccessibilityPoll();
  pollAccessibility();
  // The first poll may already have moved on to the try-it step.
  if (step_ != Step::accessibility) return;
  accessibilityPollTimer_ = repeat(&OnboardingModel::pollAccessibility);
}

void OnboardingModel::pollAccessibility() {
  if (step_ != Step::accessibility || !services_.permissions.accessibilityTrusted()) return;
  stopAccessibilityPoll();
  permissions_.accessibilityReady = true;
  recomputeStep();
}

void OnboardingModel::startTryItPoll() {
  tryItWaiting_ = true;
  tryItHeader_.reset();
  tryItFailureMessage_.reset();
  tryItKeptOnly_ = false;
  tryItBaseline_.reset();
  emit changed();
  // Has to come before the baseline read: it raises the read number, so a read asked for earlier
  // would be dropped when it lands.
  stopTryItPoll();
  readTryItLog();  // the baseline
  tryItPollTimer_ = repeat(&OnboardingModel::pollTryIt);
}

void OnboardingModel::pollTryIt() {
  // One read at a time, the baseline's first: each lands after the one asked before it.
  if (!tryItReading_) readTryItLog();
}

void OnboardingModel::readTryItLog() {
  // Resuming at try-it with trust, stopTryItPoll() makes the number 1 and the baseline read is 2.
  // Leaving the step makes it 3, so read 2 no longer matches and is dropped.
  const std::uint64_t read = ++tryItReads_;
  tryItReading_ = true;
  offMain(
      services_.background, main_, alive_,
      [log = services_.sources.timingsLog()] { return TryItPollSnapshot::read(log); },
      [this, read](TryItPollSnapshot now) {
        if (read != tryItReads_) return;
        tryItReading_ = false;
        if (tryItBaseline_)
          judgeTryIt(now);
        else
          tryItBaseline_ = std::move(now);
      });
}

std::optional<std::string> OnboardingModel::capturedHeader() const {
  // With "keep only" the capture never reaches the clipboard, which still holds whatever the user
  // copied last: the header comes from the capture Tarvo kept.
  auto captured = tryItKeptOnly_ ? services_.sources.keptCaptureText() : services_.sources.clipboardText();
  if (!captured) return std::nullopt;
  return text::firstLine(*captured);
}

// Needs tryItBaseline_ set, which readTryItLog() checks before calling.
void OnboardingModel::judgeTryIt(const TryItPollSnapshot& now) {
  if (!TryItPollSnapshot::showsNewCapture(*tryItBaseline_, now)) return;
  tryItBaseline_ = now;  // each new row is judged once
  const std::string& status = now.newestRow->status;
  if (MCPActivity::line(status)) return;  // an assistant's call, not the person's try
  const auto parsed = CaptureStatus::fromStatusString(status);
  using Kind = CaptureStatus::Kind;
  // A status that does not parse fails too, while a fallback such as "fallback:chrome-timeout"
  // passes. A failure leaves the poll running, so the next press can still succeed.
  const bool success = parsed && parsed->kind() != Kind::error && parsed->kind() != Kind::busy;
  if (!success) {
    tryItFailureMessage_ = TryItPollSnapshot::failureMessage(status);
    emit changed();
    return;
  }
  // Set before capturedHeader(), which picks its source by this flag.
  tryItKeptOnly_ = services_.sources.keepsCapturesOnly();
  auto header = capturedHeader();
  stopTryItPoll();
  tryItWaiting_ = false;
  tryItFailureMessage_.reset();
  tryItHeader_ = std::move(header);
  emit changed();
}

}  // namespace tarvo
