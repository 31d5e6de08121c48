#pragma once
// The settings page's environment on this desktop: the permission checks, the autostart entry,
// Chrome's DevTools check, the sign-in screens' environment, the updater and the shortcuts.
#include <memory>

#include "ui/settings/SettingsView.h"

namespace tarvo {

class AppDelegate;
class Workspace;
namespace ax {
class Accessibility;
}
namespace chrome {
class ScriptRunner;
}
namespace pasteboard {
class Pasteboard;
}
namespace screen {
class Screen;
}

struct LiveSettingsBackends {
  std::shared_ptr<ax::Accessibility> accessibility;
  std::shared_ptr<screen::Screen> screen;
  std::shared_ptr<Workspace> workspace;
  std::shared_ptr<chrome::ScriptRunner> chromeRunner;
  std::weak_ptr<AppDelegate> delegate;
  std::shared_ptr<pasteboard::Pasteboard> pasteboard;  // the assistants page copies its snippet here
};

SettingsView::Environment liveSettingsEnvironment(const LiveSettingsBackends& backends);

}  // namespace tarvo
