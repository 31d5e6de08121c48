#pragma once
// The application delegate: launch order, the status menu, the capture action, paste-last, the
// windows with the Dock rule (recorded: Linux has no Dock), sign-in return URLs, shut-down and
// re-open. Everything runs on the GUI thread; the capture pipeline and the session calls run on
// workers. Every callable handed out holds the delegate weakly.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppServices.h"
#include "app/HotkeyManager.h"
#include "app/StatusItemFlasher.h"
#include "platform/hotkeys/Hotkeys.h"
#include "platform/statusitem/StatusItem.h"

namespace tarvo {

struct PreferenceTrouble;

class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
 public:
  // Paste-last waits at least this long for the target to fetch, and at most kPasteFetchBound.
  static constexpr double kPasteMinimumWait = 0.15;
  static constexpr double kPasteFetchBound = 1.0;
  static constexpr double kPasteServeStep = 0.02;
  static constexpr double kModifierReleaseWait = 1.0;

  static std::shared_ptr<AppDelegate> make(AppServices services);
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
  // URLs handed to this instance (launch arguments, a second start, the desktop's Open call).
  void handleOpenedURLs(std::vector<std::string> urls);
  void checkForUpdates();
  // Stores a name's shortcut (none clears it); the grab moves and the menu shows it at once.
  void setShortcut(hotkeys::HotkeyName name, const std::optional<hotkeys::Shortcut>& shortcut);
  // Binds the stored shortcuts again and shows them in the status menu.
  void shortcutsChanged();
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
  UpdateChecking& updater() const { return services_.updater; }

 private:
  explicit AppDelegate(AppServices services);
  void configureStatusItem();
  void updateItem(std::size_t index);
  void refreshAccountLine();
  void refreshCaptureLine();
  std::string frontmostName() const;
  void setPolicy(ActivationPolicy policy);
  std::optional<std::string> pasteText(Date reference);
  // A return URL goes first to a browser sign-in waiting for it; true when one took it.
  bool offerToBrowserSignIn(const std::string& url);
  // Off the GUI thread. browserWaits: a browser sign-in waited (and refused url) when it came.
  void handleOneURL(const std::string& url, bool browserWaits);
  void tellToSignInAgain();
  // Once per run: the settings file could not be read, and what became of it.
  void tellPreferencesTrouble(const PreferenceTrouble& trouble);
  StatusItemFlasher& flasher();

  class TrayButton;

  AppServices services_;
  std::unique_ptr<HotkeyManager> hotkeyManager_;
  std::unique_ptr<TrayButton> button_;
  std::unique_ptr<StatusItemFlasher> flasher_;
  std::unique_ptr<HubWindow> hub_;
  std::unique_ptr<OnboardingWindow> onboarding_;
  std::vector<statusitem::MenuItem> menu_;
  std::uint64_t captureLineReads_ = 0;
  bool statusItemConfigured_ = false;
  bool toldPreferencesTrouble_ = false;
  std::string updateURL_;
  std::string announcedVersion_;
  ActivationPolicy policy_ = ActivationPolicy::accessory;
};

}  // namespace tarvo
