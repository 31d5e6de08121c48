#include "platform/keys/linux/XTestKeyPoster.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <chrono>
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

bool XTestKeyPoster::modifiersHeld() {
  static constexpr std::array<KeySym, 10> kModifiers = {XK_Super_L,   XK_Super_R,   XK_Alt_L,   XK_Alt_R,
                                                        XK_Control_L, XK_Control_R, XK_Shift_L, XK_Shift_R,
                                                        XK_Meta_L,    XK_Meta_R};
  char keys[32] = {};
  XQueryKeymap(display_, keys);
  for (KeySym sym : kModifiers) {
    const KeyCode code = XKeysymToKeycode(display_, sym);
    if (code != 0 && (keys[code / 8] & (1 << (code % 8)))) return true;
  }
  return false;
}

PostOutcome XTestKeyPoster::postPaste(Seconds modifierWait) {
  if (!canPostEvents()) return PostOutcome::noAccess;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(modifierWait.count());
  // Bounded: after the wait the keystroke is posted anyway.
  while (modifiersHeld() && std::chrono::steady_clock::now() < deadline)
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
