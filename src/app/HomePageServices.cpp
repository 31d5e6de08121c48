#include "app/HomePageServices.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "platform/ax/Accessibility.h"
#include "platform/fileevents/linux/InotifyFileEvents.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/screen/Screen.h"
#include "ui/home/PermissionCardSheet.h"

namespace tarvo {
namespace {

// The desktop's own accessibility settings, where a known settings program is installed.
void openAccessibilitySettings() {
  const std::pair<const char*, const char*> programs[] = {{"gnome-control-center", "universal-access"},
                                                          {"systemsettings", "kcm_access"}};
  for (const auto& [program, page] : programs) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
    if (path.isEmpty()) continue;
    QProcess::startDetached(path, {QString::fromLatin1(page)});
    return;
  }
}

}  // namespace

void installHomeEnvironment(std::shared_ptr<ax::Accessibility> accessibility,
                            std::shared_ptr<screen::Screen> screen) {
  HomeModel::Environment env;
  // Lives for the run: a model's store watcher may outlive any one page.
  static auto* events = new InotifyFileEvents;
  env.fileEvents = events;
  env.accessibilityTrusted = [accessibility] { return accessibility->isProcessTrusted(); };
  env.screenRecordingPreflight = [screen] { return screen->preflightScreenCapture(); };
  HomeModel::Environment::setShared(std::move(env));
}

HomePage::Services liveHomePageServices(const HubPageBackends& backends) {
  HomePage::Services services;
  services.pasteboard = backends.pasteboard.get();  // the backends live for the whole run
  services.openPane = [](HomePage::SettingsPane pane) {
    // Screen Recording needs no grant on X11: nothing to open.
    if (pane == HomePage::SettingsPane::accessibility) openAccessibilitySettings();
  };
  if (backends.screen && backends.chromeRunner && backends.workspace) {
    services.presentCard = [backends](QWidget* host, PermissionCard card, std::function<void()> onClose) {
      return presentPermissionCard(
          host, card,
          PermissionCardServices::live(backends.screen, backends.chromeRunner, *backends.workspace),
          std::move(onClose));
    };
  }
  return services;
}

}  // namespace tarvo
