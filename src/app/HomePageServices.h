#pragma once
// The home page over the live desktop: the model's environment (Accessibility trust from the
// AT-SPI bus, the screen-capture check, store events from inotify) and the page's outside effects.
#include <memory>

#include "app/HubPages.h"
#include "ui/home/HomePage.h"

namespace tarvo {

namespace ax {
class Accessibility;
}
namespace screen {
class Screen;
}

// Installs the shared environment every HomeModel starts from. Call once, on the GUI thread,
// after the application object exists. Both checks are bounded and neither prompts.
void installHomeEnvironment(std::shared_ptr<ax::Accessibility> accessibility,
                            std::shared_ptr<screen::Screen> screen);

// The clipboard, the desktop's settings panes and the permission cards over the Hub's backends.
HomePage::Services liveHomePageServices(const HubPageBackends& backends);

}  // namespace tarvo
