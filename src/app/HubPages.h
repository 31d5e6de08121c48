#pragma once
// The Hub's pages as the running application builds them, over the live backends.
#include <functional>
#include <memory>

#include "ui/hub/HubRootView.h"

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

// Each lives for the whole run.
struct HubPageBackends {
  std::shared_ptr<pasteboard::Pasteboard> pasteboard;
  std::shared_ptr<ax::Accessibility> accessibility;
  // What the permission cards act through (PermissionCardServices::live).
  std::shared_ptr<screen::Screen> screen;
  std::shared_ptr<chrome::ScriptRunner> chromeRunner;
  std::shared_ptr<Workspace> workspace;
  // Set once the delegate exists, before the Hub can open: the shortcut rows store through it.
  std::weak_ptr<AppDelegate> delegate;
};

// Builds the page of each section.
HubRootView::PageFactory hubPageFactory(HubPageBackends backends);

}  // namespace tarvo
