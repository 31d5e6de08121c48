#pragma once
// What the delegate is handed: the platform backends and six named seams, each with one live
// implementation built in main and a recording fake (app/FakeAppServices.h). Nothing is defaulted:
// AppServices holds references, so a piece left out does not compile.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppWindows.h"
#include "app/StatusMenuModel.h"
#include "capture/CapturePipeline.h"
#include "core/SessionStores.h"
#include "core/SignInCallback.h"
#include "core/TimingRow.h"
#include "core/UpdateChecking.h"
#include "history/CaptureStore.h"

namespace tarvo {

class CaptureGate;
class Clock;
class AccountMirror;
class NotificationCenter;
class PreferenceDomain;
class Scheduler;
class Workspace;
namespace hotkeys {
class GlobalHotkeys;
}
namespace keys {
class KeyPoster;
class ClipboardFetchCounter;
}  // namespace keys
namespace pasteboard {
class Pasteboard;
}
namespace statusitem {
class StatusItem;
}

enum class ActivationPolicy { accessory, regular };

// The desktop application around the delegate: its two windows, the activation policy, the main
// menu, the update dialog, the browser and quitting. GUI thread.
class AppShell {
 public:
  virtual ~AppShell() = default;
  // Null: no window (the delegate then opens nothing).
  virtual std::unique_ptr<HubWindow> makeHub() = 0;
  virtual std::unique_ptr<OnboardingWindow> makeOnboarding() = 0;
  virtual void activateApplication() = 0;
  virtual void applyActivationPolicy(ActivationPolicy policy) = 0;
  virtual void installMainMenu(const std::vector<MainMenuSection>& model) = 0;
  // The answer to a check the user asked for.
  virtual void showUpdateDialog(const UpdateCheckResult& result) = 0;
  virtual void openURL(const std::string& url) = 0;
  virtual void quit() = 0;
};

// The assistants' server: started at launch with the delegate's two flashes, stopped at quit.
class AssistantServer {
 public:
  virtual ~AssistantServer() = default;
  virtual void start(std::function<void()> onFlashSuccess, std::function<void()> onFlashWarning) = 0;
  virtual void stop() = 0;
};

// Keeps the relay connection warm: soon after a menu, a window or a press, and after each wake.
class RelayWarming {
 public:
  virtual ~RelayWarming() = default;
  virtual void startObservingWake() = 0;
  virtual void stopObservingWake() = 0;
  virtual void warmSoon() = 0;
};

// What was captured: the timings log, the saved captures and the last capture in memory. Paste-last,
// the busy row and the status menu's first line read and write here.
class CaptureHistory {
 public:
  virtual ~CaptureHistory() = default;
  virtual void prune(Date now) = 0;
  virtual void appendRow(const TimingRow& row) = 0;
  // The newest saved capture, whatever its age.
  virtual std::optional<SavedCapture> newestSavedCapture() = 0;
  virtual std::optional<std::string> lastCaptureText() = 0;
  // Reads "Last capture 3:41 PM · Mail" or "No captures yet" from the timings log on a worker and
  // hands it to `land` on the GUI thread.
  virtual void readLastCaptureLine(std::function<void(std::string line)> land) = 0;
};

// Sign-in return URLs. The delegate enqueues one job per URL; the jobs run one after another off
// the GUI thread and call the other three there.
class SignInReturns {
 public:
  virtual ~SignInReturns() = default;
  virtual void enqueue(std::function<void()> job) = 0;
  virtual std::optional<std::string> urlScheme() = 0;
  virtual SignInReturnResult handleReturn(const std::string& code) = 0;
  virtual PendingLoad loadPending() = 0;
};

// The sources of one press, built on the GUI thread and kept alive until the press ends.
struct PressSources {
  virtual ~PressSources() = default;
  // Sources, framer, clipboard, user name and the image setting; the delegate adds the rest.
  CapturePipelineInputs inputs;
};

// A capture press: its sources, a worker, the pipeline run there and the Chrome note it leaves.
// Outlives every press: a worker may still be running when the delegate is gone.
class CapturePresses {
 public:
  virtual ~CapturePresses() = default;
  virtual std::shared_ptr<PressSources> makePress() = 0;
  virtual void spawn(std::function<void()> job) = 0;
  // On the spawned worker.
  virtual TimingRow runPipeline(const CapturePipelineInputs& inputs) = 0;
  virtual std::optional<std::string> chromeNote() = 0;
};

// Every reference outlives the delegate.
struct AppServices {
  statusitem::StatusItem& statusItem;
  hotkeys::GlobalHotkeys& hotkeys;
  keys::KeyPoster& keyPoster;
  keys::ClipboardFetchCounter& clipboardFetches;
  pasteboard::Pasteboard& pasteboard;
  Workspace& workspace;
  CaptureGate& gate;
  NotificationCenter& notifications;
  AccountMirror& accountMirror;
  Scheduler& scheduler;  // the flasher's
  PreferenceDomain& preferences;
  Clock& clock;
  UpdateChecking& updater;

  AppShell& shell;
  AssistantServer& assistantServer;
  RelayWarming& relayWarming;
  CaptureHistory& history;
  SignInReturns& signInReturns;
  CapturePresses& presses;
};

}  // namespace tarvo
