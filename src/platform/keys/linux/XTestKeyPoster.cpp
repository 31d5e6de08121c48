#include "platform/keys/linux/XTestKeyPoster.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

#include "support/Log.h"

namespace tarvo::keys {

XTestKeyPoster::XTestKeyPoster() {
  display_ = XOpenDisplay(nullptr);
  if (!display_) {
    TARVO_LOG(platform_keys, "XOpenDisplay failed: no key presses can be posted");
    return;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  xtest_ = XTestQueryExtension(display_, &event, &error, &major, &minor) == True;
  if (!xtest_) TARVO_LOG(platform_keys, "the X server has no XTEST extension");
}

XTestKeyPoster::~XTestKeyPoster() {
  if (display_) XCloseDisplay(display_);
}

bool XTestKeyPoster::canPostEvents() {
  return display_ && xtest_;
}

bool XTestKeyPoster::keysHeld() {
  char keys[32] = {};
  XQueryKeymap(display_, keys);
  return std::any_of(std::begin(keys), std::end(keys), [](char bits) { return bits != 0; });
}

PostOutcome XTestKeyPoster::postPaste(Seconds modifierWait) {
  if (!canPostEvents()) return PostOutcome::noAccess;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(modifierWait.count());
  // Not only the modifiers: while the shortcut's own key is down, its passive grab holds the
  // keyboard and Ctrl+V would go to that grab instead of the focused window. Bounded: after the
  // wait the keystroke is posted anyway.
  while (keysHeld() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
  const KeyCode v = XKeysymToKeycode(display_, XK_v);
  if (control == 0 || v == 0) return PostOutcome::failed;
  bool ok = XTestFakeKeyEvent(display_, control, True, CurrentTime) != 0;
  ok = XTestFakeKeyEvent(display_, v, True, CurrentTime) != 0 && ok;
  ok = XTestFakeKeyEvent(display_, v, False, CurrentTime) != 0 && ok;
  ok = XTestFakeKeyEvent(display_, control, False, CurrentTime) != 0 && ok;
  XSync(display_, False);
  return ok ? PostOutcome::posted : PostOutcome::failed;
}

}  // namespace tarvo::keys
