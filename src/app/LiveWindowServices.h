#pragma once
// The two windows' services on this desktop: the AT-SPI trust, the screen's grant, Chrome's DevTools
// check, the stored state the pages read, the autostart entry, the sign-in screens, the updater and
// the shortcuts. Built once in main, before the delegate; lives for the whole run.
#include <memory>

#include "ui/onboarding/OnboardingServices.h"
#include "ui/signin/SignInEnvironment.h"
#include "ui/state/HubServices.h"

namespace tarvo {

class AccountMirror;
class AppDelegate;
class SessionManager;
class AppShortcutControls;
class Workspace;
namespace ax {
class Accessibility;
}
namespace chrome {
class ScriptRunner;
}
namespace screen {
class Screen;
}

// Each lives for the whole run.
struct HubBackends {
  std::shared_ptr<pasteboard::Pasteboard> pasteboard;
  std::shared_ptr<ax::Accessibility> accessibility;
  std::shared_ptr<screen::Screen> screen;
  std::shared_ptr<chrome::ScriptRunner> chromeRunner;
  std::shared_ptr<Workspace> workspace;
};

// The permissions through the AT-SPI bus and the screen. Linux has no settings place for screen
// recording or Chrome's connection.
class LiveDesktopPermissions final : public DesktopPermissions {
 public:
  explicit LiveDesktopPermissions(HubBackends backends) : b_(std::move(backends)) {}
  bool accessibilityTrusted() override;
  void requestAccessibility() override;
  void openAccessibilityPane() override;
  bool screenRecordingGranted() override;
  void requestScreenRecording() override;
  bool hasScreenRecordingPane() override { return false; }
  void openScreenRecordingPane() override {}
  bool hasAutomationPane() override { return false; }
  void openAutomationPane() override {}
  ChromeJSCheckResult checkChrome() override;

 private:
  HubBackends b_;
};

// The stored state under the home folder, the session from the keyring and the relay's launch refresh.
class LiveHomeSources : public HomeSources {
 public:
  LiveHomeSources(PreferenceDomain& preferences, std::shared_ptr<SessionManager> sessions)
      : preferences_(preferences), sessions_(std::move(sessions)) {}
  SessionLoad sessionLoad() override;
  void launchRefresh() override;
  bool imageReadingEnabled() override;
  std::optional<std::string> captureShortcut() override;
  std::optional<std::string> pasteShortcut() override;
  std::optional<CaptureStore::PruneNotice> pruneNotice() override;
  std::optional<RelayCause> lastPressCause() override;
  std::string timeZoneId() override;
  std::filesystem::path timingsLog() override;
  std::filesystem::path capturesFolder() override;

 private:
  PreferenceDomain& preferences_;
  std::shared_ptr<SessionManager> sessions_;
};

class LiveWindowServices {
 public:
  // `statusMenuAccount`: the status menu's account line, which the sign-in screens refresh;
  // `preferences`: the application's, which every window reads and writes.
  LiveWindowServices(HubBackends backends, MainExecutor& main, Scheduler& scheduler,
                     AccountMirror& statusMenuAccount, PreferenceDomain& preferences,
                     std::shared_ptr<SessionManager> sessions);
  ~LiveWindowServices();
  LiveWindowServices(const LiveWindowServices&) = delete;
  LiveWindowServices& operator=(const LiveWindowServices&) = delete;

  // The shortcut rows and the set-up window's hotkey step reach the delegate, made after these.
  void attachDelegate(std::weak_ptr<AppDelegate> delegate);
  HubServices hub();
  OnboardingServices onboarding();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace tarvo
