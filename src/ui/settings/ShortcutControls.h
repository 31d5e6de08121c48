#pragma once
// What the hotkey rows need of the application's global shortcuts: read and store a name's
// shortcut (a stored change moves the grab and the texts that show it at once), how its grab went,
// and letting go of our own grabs while a recorder listens. GUI thread only.
#include <optional>

#include "platform/hotkeys/Hotkeys.h"

namespace tarvo {

class ShortcutControls {
 public:
  virtual ~ShortcutControls() = default;
  virtual std::optional<hotkeys::Shortcut> shortcut(hotkeys::HotkeyName name) = 0;
  // None clears the shortcut.
  virtual void store(hotkeys::HotkeyName name, const std::optional<hotkeys::Shortcut>& shortcut) = 0;
  // How the name's current grab went; none when nothing is grabbed for it (cleared, paused).
  virtual std::optional<hotkeys::GrabOutcome> grabOutcome(hotkeys::HotkeyName name) = 0;
  // X11 would hand a grabbed chord to its grab, not to the recorder. Calls nest.
  virtual void pauseGrabs() = 0;
  virtual void resumeGrabs() = 0;
};

}  // namespace tarvo
