/*
 * Fills the settings page's environment with functions over the Hub's backends. Each lambda copies
 * the backend pointers it needs instead of keeping the reference `b`, so the page can call it
 * after this function has returned. The permission and Chrome checks do not run while the
 * environment is built, only when one of these functions is called.
 */
#include "app/LiveSettings.h"

#include <filesystem>
#include <system_error>

#include "app/AccessibilitySettings.h"
#include "app/AppShortcutControls.h"
#include "app/FeedUpdater.h"
#include "app/LiveSignIn.h"
#include "app/TrustProbe.h"
#include "capture/ChromeCapture.h"
#include "platform/ax/Accessibility.h"
#include "platform/loginitem/linux/XdgAutostartLoginItem.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/screen/Screen.h"
#include "ui/home/PermissionCardSheet.h"
#include "ui/settings/AssistantsPage.h"

namespace tarvo {
namespace {

std::filesystem::path runningExecutable() {
  std::error_code error;
  // /proc/self/exe links to the binary this process runs. With the error code passed in, a failed
  // read gives an empty path instead of an exception.
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

}  // namespace

SettingsView::Environment liveSettingsEnvironment(const HubPageBackends& b) {
  SettingsView::Environment e;
  e.model.accessibilityTrusted = [a = b.accessibility] { return TrustProbe::shared(a).trusted(); };
  e.model.screenRecordingPreflight = [s = b.screen] { return s->preflightScreenCapture(); };
  e.model.loginItem = std::make_shared<loginitem::XdgAutostartLoginItem>(runningExecutable());
  e.model.chromeCheck = [runner = b.chromeRunner, workspace = b.workspace] {
    return ChromeCapture::checkJavaScriptAccess(runner, *workspace);
  };
  e.signIn = liveSignInEnvironment();
  // A plain pointer to the shared updater; the environment does not own it.
  e.updater = &FeedUpdater::shared();
  e.requestAccessibility = [a = b.accessibility] { a->requestTrust(); };
  e.openAccessibilityPane = [] { openAccessibilitySettings(); };
  e.shortcuts = std::make_shared<AppShortcutControls>(b.delegate);
  e.presentCard = [screen = b.screen, runner = b.chromeRunner, workspace = b.workspace](
                      QWidget* host, PermissionCard card, std::function<void()> onClose) {
    return presentPermissionCard(host, card, PermissionCardServices::live(screen, runner, *workspace),
                                 std::move(onClose));
  };
  e.makeAssistants = [pasteboard = b.pasteboard]() -> QWidget* {
    // Gives null when there is no pasteboard, so the caller has to expect that. The new page has
    // no parent yet; the caller takes it over.
    return pasteboard ? new AssistantsPage(*pasteboard) : nullptr;
  };
  return e;
}

}  // namespace tarvo
