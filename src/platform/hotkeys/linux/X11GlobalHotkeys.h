#pragma once
// Global shortcuts on X11: XGrabKey-style passive grabs on the root window over a private xcb
// connection, one grab per NumLock/CapsLock combination so the locks do not disable a shortcut.
// xcb reports a grab that another client holds as a request error (BadAccess), which becomes
// GrabOutcome::taken without any process-wide error handler. Key events are read by a thread of
// its own and delivered on the GUI thread; auto-repeat (a held key) fires once.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/hotkeys/Hotkeys.h"
#include "support/Fd.h"
#include "support/MainExecutor.h"

namespace tarvo::x11 {
class X11Connection;
}

namespace tarvo::hotkeys {

class X11GlobalHotkeys final : public GlobalHotkeys {
 public:
  // Without an X server every bind answers `unavailable`.
  explicit X11GlobalHotkeys(MainExecutor& executor);
  ~X11GlobalHotkeys() override;
  X11GlobalHotkeys(const X11GlobalHotkeys&) = delete;
  X11GlobalHotkeys& operator=(const X11GlobalHotkeys&) = delete;

  GrabOutcome bind(std::string_view id, const Shortcut& shortcut, std::function<void()> onKeyDown) override;
  void unbind(std::string_view id) override;

 private:
  struct Grab {
    std::uint8_t keycode = 0;
    std::uint16_t mask = 0;  // X modifier mask without the lock bits
    std::function<void()> handler;
    bool down = false;  // event thread only
  };
  struct Masks {
    std::uint16_t numLock = 0x10;  // Mod2
    std::uint16_t super = 0x40;    // Mod4
    std::uint16_t alt = 0x08;      // Mod1
  };

  void loadKeyboard();
  std::vector<std::uint8_t> keycodesFor(std::uint32_t keysym) const;
  std::vector<std::uint16_t> lockVariants() const;
  void ungrab(const Grab& grab);
  void run();
  void handle(std::uint8_t keycode, std::uint16_t state, bool press, bool repeat);

  MainExecutor& executor_;
  std::unique_ptr<x11::X11Connection> connection_;
  std::mutex mutex_;  // guards grabs_
  std::map<std::string, Grab> grabs_;
  Masks masks_;
  std::uint8_t minKeycode_ = 8;
  std::uint8_t perKeycode_ = 0;
  std::vector<std::uint32_t> keysyms_;
  std::thread reader_;
  fd::UniqueFd stopPipe_[2];
};

}  // namespace tarvo::hotkeys
