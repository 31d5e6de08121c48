#pragma once
// An application's accessible windows in the window system's stacking order. AT-SPI knows no
// stacking and X11 no accessible tree, so each on-screen window of the process is paired with the
// accessible window that looks like it: the same title, extents inside its frame.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen/Screen.h"

namespace tarvo::ax::atspi {

struct WindowFacts {
  std::string title;
  std::optional<screen::Frame> extents;  // none when the window would not say
};

// Indexes into `accessible`, front first. Each window of `onScreen` (one process's windows, front
// first) takes the unpaired accessible window that matches it best: title and extents before
// title alone before extents alone, then the closest in size, then the earliest. Accessible windows
// left unpaired follow in their own order.
std::vector<std::size_t> frontToBack(const std::vector<WindowFacts>& accessible,
                                     const std::vector<screen::WindowInfo>& onScreen);

}  // namespace tarvo::ax::atspi
