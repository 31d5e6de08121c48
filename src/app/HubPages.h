#pragma once
// The Hub's pages as the running application builds them, over the live backends.
#include <memory>

#include "ui/hub/HubRootView.h"

namespace tarvo {

namespace ax {
class Accessibility;
}
namespace pasteboard {
class Pasteboard;
}

// Each lives for the whole run.
struct HubPageBackends {
  std::shared_ptr<pasteboard::Pasteboard> pasteboard;
  std::shared_ptr<ax::Accessibility> accessibility;
};

// Builds the real page of each section that has one; the others keep their placeholders.
HubRootView::PageFactory hubPageFactory(HubPageBackends backends);

}  // namespace tarvo
