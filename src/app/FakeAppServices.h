/*
 * Stands in for the windows, shell, server, relay, history, sign-in and press seams so the
 * delegate can be tested without a desktop. Commands leave a short text in the log or a payload in
 * a public vector. Callbacks and jobs are held for the test to run or, for sign-in, run at once,
 * so no thread is involved. The log is held by reference and has to outlive the fakes that write
 * to it.
 */
#pragma once
// Recording fakes of the delegate's seams. Each writes what it was asked into one shared effect log
// (so a test can order effects across seams) and answers from fields the test sets.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppServices.h"

namespace tarvo {

using EffectLog = std::vector<std::string>;

class FakeHub final : public HubWindow {
 public:
  explicit FakeHub(EffectLog& log) : log_(log) {}
  HubSelection& selection() override { return selection_; }
  // The selection and visible are set before the entry is logged, so whoever finds the entry finds
  // the hub already on that section.
  void show(HubSection section) override {
    selection_.setCurrent(section);
    visible = true;
    log_.push_back("hub.show " + std::string(rawValue(section)));
  }
  bool isVisible() const override { return visible; }
  // Plays the user closing the window. visible is cleared first, so an onClose handler that asks
  // isVisible gets false.
  void close() {
    visible = false;
    if (onClose) onClose();
  }
  bool visible = false;

 private:
  EffectLog& log_;
  HubSelection selection_;
};

class FakeOnboarding final : public OnboardingWindow {
 public:
  explicit FakeOnboarding(EffectLog& log) : log_(log) {}
  void show() override {
    visible = true;
    log_.push_back("onboarding.show");
  }
  bool isVisible() const override { return visible; }
  // Hidden before the callback, as in FakeHub. onFinished is not run here; a test calls it itself
  // to play a finished onboarding.
  void close() {
    visible = false;
    if (onClose) onClose();
  }
  bool visible = false;

 private:
  EffectLog& log_;
};

class FakeAppShell final : public AppShell {
 public:
  explicit FakeAppShell(EffectLog& log) : log_(log) {}
  std::unique_ptr<HubWindow> makeHub() override {
    auto hub = std::make_unique<FakeHub>(log_);
    // The raw pointer is noted before ownership moves to the caller. It dangles once the window is
    // destroyed, so a test may use it only while the delegate keeps that hub.
    hubs.push_back(hub.get());
    return hub;
  }
  std::unique_ptr<OnboardingWindow> makeOnboarding() override {
    auto window = std::make_unique<FakeOnboarding>(log_);
    onboardings.push_back(window.get());
    return window;
  }
  void activateApplication() override { log_.push_back("activate"); }
  // Anything but regular is logged as accessory.
  void applyActivationPolicy(ActivationPolicy policy) override {
    log_.push_back(policy == ActivationPolicy::regular ? "policy regular" : "policy accessory");
  }
  void installMainMenu(const std::vector<MainMenuSection>&) override { log_.push_back("mainMenu"); }
  // Dialogs and URLs go into their own vectors and not the log, so their order against other
  // effects is not recorded.
  void showUpdateDialog(const UpdateCheckResult& result) override { updateDialogs.push_back(result); }
  void openURL(const std::string& url) override { openedURLs.push_back(url); }
  void quit() override { log_.push_back("quit"); }

  // The windows made, owned by the delegate.
  std::vector<FakeHub*> hubs;
  std::vector<FakeOnboarding*> onboardings;
  std::vector<UpdateCheckResult> updateDialogs;
  std::vector<std::string> openedURLs;

 private:
  EffectLog& log_;
};

class FakeAssistantServer final : public AssistantServer {
 public:
  explicit FakeAssistantServer(EffectLog& log) : log_(log) {}
  // Keeps both callbacks so a test can fire the flashes later, as a running server would. They are
  // empty until start, and stop does not clear them.
  void start(std::function<void()> onFlashSuccess, std::function<void()> onFlashWarning) override {
    log_.push_back("assistantServer");
    flashSuccess = std::move(onFlashSuccess);
    flashWarning = std::move(onFlashWarning);
  }
  void stop() override { log_.push_back("stopServer"); }

  std::function<void()> flashSuccess, flashWarning;

 private:
  EffectLog& log_;
};

class FakeRelayWarming final : public RelayWarming {
 public:
  explicit FakeRelayWarming(EffectLog& log) : log_(log) {}
  void startObservingWake() override { log_.push_back("observeWake"); }
  void stopObservingWake() override { log_.push_back("stopWake"); }
  void warmSoon() override { log_.push_back("warm"); }

 private:
  EffectLog& log_;
};

class FakeCaptureHistory final : public CaptureHistory {
 public:
  explicit FakeCaptureHistory(EffectLog& log) : log_(log) {}
  void prune(Date) override { log_.push_back("prune"); }
  // The whole row is kept for field checks, while the log gets only its status: a status of "ok"
  // gives "row ok".
  void appendRow(const TimingRow& row) override {
    rows.push_back(row);
    log_.push_back("row " + row.status);
  }
  // The front of saved counts as the newest, so a test lists its captures newest first.
  std::optional<SavedCapture> newestSavedCapture() override {
    if (saved.empty()) return std::nullopt;
    return saved.front();
  }
  std::optional<std::string> lastCaptureText() override { return lastText; }
  // Nothing is answered here, so a test can check what happens while a read is open and land
  // several in any order.
  void readLastCaptureLine(std::function<void(std::string)> land) override {
    lineReads.push_back(std::move(land));
  }

  std::vector<TimingRow> rows;
  std::vector<SavedCapture> saved;
  std::optional<std::string> lastText;
  // The line reads asked for, oldest first; the test lands their answers, as the worker would.
  std::vector<std::function<void(std::string)>> lineReads;

 private:
  EffectLog& log_;
};

// Runs each job at once, on the caller's thread.
class FakeSignInReturns final : public SignInReturns {
 public:
  explicit FakeSignInReturns(EffectLog& log) : log_(log) {}
  // The job is finished when enqueue returns, so its log entries come before those of the code
  // after the call.
  void enqueue(std::function<void()> job) override { job(); }
  std::optional<std::string> urlScheme() override { return scheme; }
  // The code is logged but does not steer the answer, which is whatever returnResult holds.
  SignInReturnResult handleReturn(const std::string& code) override {
    log_.push_back("handleReturn " + code);
    return returnResult;
  }
  PendingLoad loadPending() override {
    log_.push_back("loadPending");
    return pending;
  }

  // The defaults describe a quiet start: a scheme is known, returns are ignored and no load is
  // pending.
  std::optional<std::string> scheme = "tarvoai";
  SignInReturnResult returnResult = SignInReturnResult::ignored();
  PendingLoad pending = PendingLoad::none();

 private:
  EffectLog& log_;
};

// Keeps spawned jobs for the test to run; the pipeline records its inputs and returns an empty row.
class FakeCapturePresses final : public CapturePresses {
 public:
  std::shared_ptr<PressSources> makePress() override { return std::make_shared<PressSources>(); }
  // The job waits in spawned, so a test can look at the state between a press and its run.
  void spawn(std::function<void()> job) override { spawned.push_back(std::move(job)); }
  TimingRow runPipeline(const CapturePipelineInputs& inputs) override {
    // A copy, so the inputs can be checked after the job that built them has ended.
    pipelineInputs.push_back(inputs);
    return TimingRow{};
  }
  std::optional<std::string> chromeNote() override { return note; }

  std::vector<std::function<void()>> spawned;
  std::vector<CapturePipelineInputs> pipelineInputs;
  std::optional<std::string> note;
};

}  // namespace tarvo
