#pragma once
// The Hub's pages as the running application builds them, over the live backends.
#include <functional>
#include <memory>

#include "ui/hub/HubRootView.h"
#include "ui/settings/SettingsView.h"

namespace tarvo {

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
  Workspace* workspace = nullptr;
  // Each new settings page's environment; empty: a placeholder page.
  std::function<SettingsView::Environment()> settings;
};

// Builds the real page of each section that has one; the others keep their placeholders.
HubRootView::PageFactory hubPageFactory(HubPageBackends backends);

}  // namespace tarvo
