#include "app/HomePageServices.h"

#include "app/AccessibilitySettings.h"
#include "app/TrustProbe.h"
#include "capture/AXCapture.h"
#include "platform/ax/Accessibility.h"
#include "platform/fileevents/linux/InotifyFileEvents.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/screen/Screen.h"
#include "ui/home/PermissionCardSheet.h"

namespace tarvo {
namespace {}  // namespace

void installHomeEnvironment(std::shared_ptr<ax::Accessibility> accessibility,
                            std::shared_ptr<screen::Screen> screen) {
  HomeModel::Environment env;
  // Lives for the run: a model's store watcher may outlive any one page.
  static auto* events = new InotifyFileEvents;
  env.fileEvents = events;
  env.accessibilityTrusted = [accessibility] { return TrustProbe::shared(accessibility).trusted(); };
  env.screenRecordingPreflight = [screen] { return screen->preflightScreenCapture(); };
  HomeModel::Environment::setShared(std::move(env));
}

HomePage::Services liveHomePageServices(const HubPageBackends& backends) {
  HomePage::Services services;
  services.pasteboard = backends.pasteboard.get();  // the backends live for the whole run
  services.openPane = [accessibility = backends.accessibility](HomePage::SettingsPane pane) {
    // Screen Recording needs no grant on X11: nothing to open.
    if (pane != HomePage::SettingsPane::accessibility) return;
    // As the Settings row and the set-up card do: the desktop's support on, then its settings.
    if (accessibility) requestAccessibilityPermission(*accessibility);
    openAccessibilitySettings();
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
