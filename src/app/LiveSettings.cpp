#include "app/LiveSettings.h"

#include <filesystem>
#include <system_error>

#include <QProcess>
#include <QStandardPaths>

#include "app/AppShortcutControls.h"
#include "app/FeedUpdater.h"
#include "app/LiveSignIn.h"
#include "capture/ChromeCapture.h"
#include "platform/ax/Accessibility.h"
#include "platform/loginitem/linux/XdgAutostartLoginItem.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/screen/Screen.h"
#include "ui/settings/AssistantsPage.h"

namespace tarvo {
namespace {

std::filesystem::path runningExecutable() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

}  // namespace

void openDesktopAccessibilitySettings() {
  const std::pair<const char*, const char*> programs[] = {
      {"gnome-control-center", "universal-access"},
      {"systemsettings", "kcm_access"},
  };
  for (const auto& [program, pane] : programs) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
    if (path.isEmpty()) continue;
    QProcess::startDetached(path, {QString::fromLatin1(pane)});
    return;
  }
}

SettingsView::Environment liveSettingsEnvironment(const LiveSettingsBackends& b) {
  SettingsView::Environment e;
  e.model.accessibilityTrusted = [a = b.accessibility] { return a->isProcessTrusted(); };
  e.model.screenRecordingPreflight = [s = b.screen] { return s->preflightScreenCapture(); };
  e.model.loginItem = std::make_shared<loginitem::XdgAutostartLoginItem>(runningExecutable());
  e.model.chromeCheck = [runner = b.chromeRunner, workspace = b.workspace] {
    return ChromeCapture::checkJavaScriptAccess(runner, *workspace);
  };
  e.signIn = liveSignInEnvironment();
  e.updater = &FeedUpdater::shared();
  e.requestAccessibility = [a = b.accessibility] { a->requestTrust(); };
  e.openAccessibilityPane = openDesktopAccessibilitySettings;
  e.shortcuts = std::make_shared<AppShortcutControls>(b.delegate);
  e.makeAssistants = [pasteboard = b.pasteboard]() -> QWidget* {
    return pasteboard ? new AssistantsPage(*pasteboard) : nullptr;
  };
  return e;
}

}  // namespace tarvo
