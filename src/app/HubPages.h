#pragma once
// The Hub's pages as the running application builds them, each over the one set of services.
#include "ui/hub/HubRootView.h"
#include "ui/state/HubServices.h"

namespace tarvo {

// Builds the page of each section. Every reference in `services` outlives the Hub.
HubRootView::PageFactory hubPageFactory(const HubServices& services);

}  // namespace tarvo
