#pragma once
// The application delegate: launch order, the status menu, the capture action, paste-last, the
// windows with the Dock rule (recorded: Linux has no Dock), sign-in return URLs, shut-down and
// re-open. Everything runs on the GUI thread; the capture pipeline and the session calls run on
// workers. Every callable handed out holds the delegate weakly.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppWindows.h"
#include "app/HotkeyManager.h"
#include "app/StatusItemFlasher.h"
#include "app/StatusMenuModel.h"
#include "app/UpdateChecking.h"
#include "capture/CaptureGate.h"
#include "capture/CapturePipeline.h"
#include "core/SessionStores.h"
#include "core/SignInCallback.h"
#include "core/TimingRow.h"
#include "history/CaptureStore.h"
#include "platform/hotkeys/Hotkeys.h"
#include "platform/keys/Keys.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/statusitem/StatusItem.h"
#include "platform/workspace/Workspace.h"

namespace tarvo {

class MenuAccountMirror;
class NotificationCenter;
class PreferenceDomain;
class Scheduler;

enum class ActivationPolicy { accessory, regular };

// The sources of one press, built on the GUI thread and kept alive until the press ends.
struct PressSources {
  virtual ~PressSources() = default;
  // Sources, framer, clipboard, user name and the image setting; the delegate adds the rest.
  CapturePipelineInputs inputs;
};

struct AppServices {
  statusitem::StatusItem* statusItem = nullptr;
  hotkeys::GlobalHotkeys* hotkeys = nullptr;
  keys::KeyPoster* keyPoster = nullptr;
  keys::ClipboardFetchCounter* clipboardFetches = nullptr;
  pasteboard::Pasteboard* pasteboard = nullptr;
  Workspace* workspace = nullptr;
  CaptureGate* gate = nullptr;
  NotificationCenter* notifications = nullptr;
  MenuAccountMirror* accountMirror = nullptr;
  Scheduler* scheduler = nullptr;  // the flasher's; Scheduler::shared() when none
  std::function<PreferenceDomain&()> preferences;

  // Windows.
  std::function<std::unique_ptr<HubWindow>()> makeHub;
  std::function<std::unique_ptr<OnboardingWindow>()> makeOnboarding;
  std::function<void()> activateApplication;
  std::function<void(ActivationPolicy)> applyActivationPolicy;
  std::function<void(const std::vector<MainMenuSection>&)> installMainMenu;
  std::function<void()> quit;

  // Launch and shut-down collaborators.
  std::function<void()> startObservingWake;
  std::function<void()> stopObservingWake;
  std::function<void()> warmSoon;
  std::function<void(Date)> prune;
  std::function<void(std::function<void()> onFlashSuccess, std::function<void()> onFlashWarning)>
      startAssistantServer;
  std::function<void()> stopAssistantServer;

  // A press.
  std::function<std::shared_ptr<PressSources>()> makePress;
  std::function<TimingRow(const CapturePipelineInputs&)> runPipeline;
  std::function<void(std::function<void()>)> spawn;  // a worker thread
  std::function<std::optional<std::string>()> chromeNote;

  // Shared with paste-last and the busy row.
  std::function<Date()> now;
  std::function<void(const TimingRow&)> appendRow;
  std::function<std::vector<SavedCapture>()> savedCaptures;
  std::function<std::optional<std::string>()> lastCaptureText;
  std::function<std::string()> lastCaptureLine;

  // Sign-in returns, run one after another off the GUI thread.
  std::function<void(std::function<void()>)> runSessionWork;
  std::function<SignInReturnResult(const std::string& code)> handleReturn;
  std::function<PendingLoad()> loadPending;
  std::function<std::optional<std::string>()> urlScheme;

  // Updates: the answer to a check the user asked for (a dialog), and opening the download page.
  std::function<void(const UpdateCheckResult&)> showUpdateDialog;
  std::function<void(const std::string& url)> openURL;

  // Fills every unset callable with its production default (not the pointers).
  void fillDefaults();
};

class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
 public:
  // Paste-last waits at least this long for the target to fetch, and at most kPasteFetchBound.
  static constexpr double kPasteMinimumWait = 0.15;
  static constexpr double kPasteFetchBound = 1.0;
  static constexpr double kPasteServeStep = 0.02;
  static constexpr double kModifierReleaseWait = 1.0;

  static std::shared_ptr<AppDelegate> make(AppServices services, UpdateChecking* injectedUpdater = nullptr);
  ~AppDelegate();

  // Lifecycle.
  void applicationDidFinishLaunching();
  void applicationWillTerminate();
  // Opens the Hub on its home page when no window is visible; always false.
  bool applicationShouldHandleReopen(bool hasVisibleWindows);
  bool hasVisibleWindows() const;

  // The status menu.
  void menuWillOpen();
  void activate(const std::string& actionID);
  const std::vector<statusitem::MenuItem>& menuItems() const { return menu_; }

  // Actions.
  void captureNow();
  void reportBusy();
  void refreshChromeHint();
  void pasteLast();
  void openHub(HubSection section);
  void openAccount();
  void showOnboarding();
  void restoreAccessoryPolicyIfNoWindows();
  void handleOpenedURLs(std::vector<std::string> urls);
  void checkForUpdates();
  // The updater's presenter. A newer version shows the update line in the status menu; a scheduled
  // check announces it once per version with a tray notification, never a window; a check the
  // user asked for answers in the dialog.
  void presentUpdate(const UpdateCheckResult& result);

  void flashSuccess();
  void flashWarning();

  ActivationPolicy activationPolicy() const { return policy_; }
  HotkeyManager& hotkeyManager() { return *hotkeyManager_; }
  HubWindow* hubWindow() const { return hub_.get(); }
  OnboardingWindow* onboardingWindow() const { return onboarding_.get(); }
  UpdateChecking& updater() const;

 private:
  AppDelegate(AppServices services, UpdateChecking* injectedUpdater);
  void configureStatusItem();
  void updateItem(std::size_t index);
  void refreshAccountLine();
  std::string frontmostName() const;
  void setPolicy(ActivationPolicy policy);
  std::optional<std::string> pasteText(Date reference);
  void handleOneURL(const std::string& url);
  StatusItemFlasher& flasher();

  class TrayButton;

  AppServices services_;
  UpdateChecking* injectedUpdater_;
  std::unique_ptr<HotkeyManager> hotkeyManager_;
  std::unique_ptr<TrayButton> button_;
  std::unique_ptr<StatusItemFlasher> flasher_;
  std::unique_ptr<HubWindow> hub_;
  std::unique_ptr<OnboardingWindow> onboarding_;
  std::vector<statusitem::MenuItem> menu_;
  bool statusItemConfigured_ = false;
  std::string updateURL_;
  std::string announcedVersion_;
  ActivationPolicy policy_ = ActivationPolicy::accessory;
};

}  // namespace tarvo
