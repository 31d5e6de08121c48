#pragma once
// The home page over the live desktop: the model's environment (Accessibility trust from the
// AT-SPI bus, store events from inotify) and the page's outside effects (the clipboard, the
// desktop's accessibility settings).
#include <memory>

#include "ui/home/HomePage.h"

namespace tarvo {

namespace ax {
class Accessibility;
}

// Installs the shared environment every HomeModel starts from. Call once, on the GUI thread,
// after the application object exists.
void installHomeEnvironment(std::shared_ptr<ax::Accessibility> accessibility);

HomePage::Services liveHomePageServices(std::shared_ptr<pasteboard::Pasteboard> pasteboard);

}  // namespace tarvo
