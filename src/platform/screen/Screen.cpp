/*
 * Picks one process's normal-layer windows by index, keeping the order of the list.
 */
#include "platform/screen/Screen.h"

namespace tarvo::screen {

std::vector<std::size_t> windowsOf(const std::vector<WindowInfo>& windows, int pid) {
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    // A window with no known owner matches no pid.
    if (windows[i].ownerPid && *windows[i].ownerPid == pid && windows[i].layer == 0) kept.push_back(i);
  }
  return kept;
}

}  // namespace tarvo::screen
