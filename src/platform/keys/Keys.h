#pragma once
// Posting the paste keystroke into the frontmost application, and noticing that an application
// fetched the clipboard we offer (on X11 the paste target asks our process for the text).
#include <cstdint>

#include "support/Types.h"

namespace tarvo::keys {

enum class PostOutcome {
  posted,
  noAccess,  // this process may not post key events (no XTest)
  failed,    // the events could not be made or sent
};

class KeyPoster {
 public:
  virtual ~KeyPoster() = default;
  // Whether this process may post key events ("post-event access"). No prompt.
  virtual bool canPostEvents() = 0;
  // Waits (at most `modifierWait`) until no key is down: the modifiers of the shortcut that
  // triggered the paste would change the keystroke, and its key, while down, keeps the keyboard
  // in the shortcut's grab. Then posts the paste keystroke (Ctrl+V) down and up.
  virtual PostOutcome postPaste(Seconds modifierWait) = 0;
};

// Counts other applications' requests for the content of the clipboard this process offers.
// Read on the GUI thread while it serves the clipboard.
class ClipboardFetchCounter {
 public:
  virtual ~ClipboardFetchCounter() = default;
  virtual std::uint64_t fetches() const = 0;
};

}  // namespace tarvo::keys
