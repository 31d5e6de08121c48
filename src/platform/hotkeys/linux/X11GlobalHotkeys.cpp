/*
 * Grabs shortcuts on the X root window and posts their handlers to an executor. The constructor
 * opens the connection, reads the keyboard layout and then starts the reader thread; bind turns a
 * shortcut into a keycode and X modifier mask and records it in grabs_. The reader waits in run
 * for key events and passes them to handle, which looks them up in grabs_ under mutex_. Layout and
 * masks are written before the thread starts and not changed later, so they are read without the
 * lock.
 */
#include "platform/hotkeys/linux/X11GlobalHotkeys.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <deque>

#include "platform/workspace/linux/X11Connection.h"
#include "support/Log.h"

namespace tarvo::hotkeys {
namespace {

constexpr std::uint16_t kRelevantMods = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                        XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

}  // namespace

X11GlobalHotkeys::X11GlobalHotkeys(MainExecutor& executor) : executor_(executor) {
  connection_ = x11::X11Connection::open();
  if (!connection_) return;
  loadKeyboard();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    // Without the stop pipe the reader could not be woken for shutdown, so the object gives up its
    // connection and bind answers unavailable.
    connection_.reset();
    return;
  }
  stopPipe_[0].reset(fds[0]);
  stopPipe_[1].reset(fds[1]);
  reader_ = std::thread([this] { run(); });
}

// The byte wakes the reader out of its endless poll; the grabs are released only after the join,
// and the members are destroyed with no thread left using them.
X11GlobalHotkeys::~X11GlobalHotkeys() {
  if (reader_.joinable()) {
    const char byte = 1;
    (void)!write(stopPipe_[1].get(), &byte, 1);
    reader_.join();
  }
  if (connection_) {
    std::lock_guard lock(mutex_);
    for (const auto& [id, grab] : grabs_) ungrab(grab);
    xcb_flush(connection_->raw());
  }
}

// Stores the keysym table, perKeycode_ entries for each keycode from minKeycode_ on, then finds
// which of Mod1 to Mod5 carry Num Lock, Super and Alt. A mask that is not found keeps its default;
// without a keyboard mapping perKeycode_ stays 0 and keycodesFor finds nothing.
void X11GlobalHotkeys::loadKeyboard() {
  xcb_connection_t* c = connection_->raw();
  const xcb_setup_t* setup = xcb_get_setup(c);
  minKeycode_ = setup->min_keycode;
  const std::uint8_t count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  auto lock = connection_->lock();
  auto mapping = connection_->reply<xcb_get_keyboard_mapping_reply_t>(
      xcb_get_keyboard_mapping(c, minKeycode_, count).sequence);
  if (mapping) {
    perKeycode_ = mapping->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
  }
  auto modifiers = connection_->reply<xcb_get_modifier_mapping_reply_t>(xcb_get_modifier_mapping(c).sequence);
  if (!modifiers || perKeycode_ == 0) return;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
  const int per = modifiers->keycodes_per_modifier;
  Masks found{0, 0, 0};
  for (int mod = 3; mod < 8; ++mod) {  // Mod1 .. Mod5
    for (int i = 0; i < per; ++i) {
      // The map has eight rows of per keycodes, Shift, Lock and Control first, so Mod1 is row 3
      // with bit 1 << 3 = 0x08. Unused slots hold 0, which the minimum check skips.
      const xcb_keycode_t code = codes[mod * per + i];
      if (code < minKeycode_) continue;
      const std::size_t base = static_cast<std::size_t>(code - minKeycode_) * perKeycode_;
      for (std::size_t k = 0; k < perKeycode_ && base + k < keysyms_.size(); ++k) {
        const std::uint32_t sym = keysyms_[base + k];
        const auto bit = static_cast<std::uint16_t>(1u << mod);
        if (sym == XK_Num_Lock && !found.numLock) found.numLock = bit;
        if ((sym == XK_Super_L || sym == XK_Super_R) && !found.super) found.super = bit;
        if ((sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L) && !found.alt) found.alt = bit;
      }
    }
  }
  if (found.numLock) masks_.numLock = found.numLock;
  if (found.super) masks_.super = found.super;
  if (found.alt) masks_.alt = found.alt;
}

// Rows are scanned in ascending keycode order, so a key with the keysym on both levels can only
// repeat next to itself. With minKeycode_ 8 and perKeycode_ 7, index 281 is level 1 of keycode 8 +
// 40 = 48.
std::vector<std::uint8_t> X11GlobalHotkeys::keycodesFor(std::uint32_t keysym) const {
  std::vector<std::uint8_t> codes;
  if (perKeycode_ == 0) return codes;
  for (std::size_t i = 0; i < keysyms_.size(); ++i) {
    // Only the unshifted and shifted levels of the first group name a key.
    if (i % perKeycode_ > 1) continue;
    if (keysyms_[i] == keysym) {
      const auto code = static_cast<std::uint8_t>(minKeycode_ + i / perKeycode_);
      if (codes.empty() || codes.back() != code) codes.push_back(code);
    }
  }
  return codes;
}

// A passive grab matches the modifier state exactly, so each lock state needs its own grab: with
// Num Lock at 0x10 and Caps Lock at 0x02 the extras are 0, 0x10, 0x02 and 0x12.
std::vector<std::uint16_t> X11GlobalHotkeys::lockVariants() const {
  const std::uint16_t num = masks_.numLock;
  const std::uint16_t caps = XCB_MOD_MASK_LOCK;
  return {0, num, caps, static_cast<std::uint16_t>(num | caps)};
}

// Only queues the requests; the caller must flush or make a round trip.
void X11GlobalHotkeys::ungrab(const Grab& grab) {
  for (std::uint16_t extra : lockVariants())
    xcb_ungrab_key(connection_->raw(), grab.keycode, connection_->root(), grab.mask | extra);
}

GrabOutcome X11GlobalHotkeys::bind(std::string_view id, const Shortcut& shortcut,
                                   std::function<void()> onKeyDown) {
  unbind(id);
  if (!connection_ || connection_->broken()) return GrabOutcome::unavailable;
  const KeySym sym = XStringToKeysym(shortcut.key.c_str());
  if (sym == NoSymbol) return GrabOutcome::unknownKey;
  const auto codes = keycodesFor(static_cast<std::uint32_t>(sym));
  if (codes.empty()) return GrabOutcome::unknownKey;

  Grab grab;
  grab.keycode = codes.front();
  if (shortcut.modifiers & shift) grab.mask |= XCB_MOD_MASK_SHIFT;
  if (shortcut.modifiers & control) grab.mask |= XCB_MOD_MASK_CONTROL;
  if (shortcut.modifiers & option) grab.mask |= masks_.alt;
  if (shortcut.modifiers & command) grab.mask |= masks_.super;
  grab.handler = std::move(onKeyDown);

  xcb_connection_t* c = connection_->raw();
  bool taken = false;
  std::vector<xcb_void_cookie_t> cookies;
  for (std::uint16_t extra : lockVariants())
    cookies.push_back(xcb_grab_key_checked(c, 1, connection_->root(), grab.mask | extra, grab.keycode,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  // All variants are sent before the first is checked. A single refusal counts as taken, and the
  // ungrab below drops the variants that succeeded.
  for (auto cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
      TARVO_LOG(platform_hotkeys, "XGrabKey of keycode ", static_cast<int>(grab.keycode), " mask ", grab.mask,
                " failed: X error ", static_cast<int>(error->error_code));
      taken = true;
      std::free(error);
    }
  }
  if (taken) {
    ungrab(grab);
    xcb_flush(c);
    return GrabOutcome::taken;
  }
  std::lock_guard lock(mutex_);
  grabs_[std::string(id)] = std::move(grab);
  return GrabOutcome::grabbed;
}

void X11GlobalHotkeys::unbind(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto it = grabs_.find(std::string(id));
  if (it == grabs_.end()) return;
  if (connection_) {
    ungrab(it->second);
    // A round trip, so the combination is free for other clients once this returns: the server
    // may otherwise take another client's grab of it before it reads our release.
    connection_->reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus(connection_->raw()).sequence);
  }
  grabs_.erase(it);
}

// A press fires when keycode and cleaned modifiers both match: with the default masks, state 0x50
// (Super with Num Lock on) becomes 0x40.
void X11GlobalHotkeys::handle(std::uint8_t keycode, std::uint16_t state, bool press, bool repeat) {
  const std::uint16_t mods =
      state & kRelevantMods & static_cast<std::uint16_t>(~(masks_.numLock | XCB_MOD_MASK_LOCK));
  std::function<void()> fire;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, grab] : grabs_) {
      if (grab.keycode != keycode) continue;
      // A release is matched by keycode alone, as the modifiers may have been let go first;
      // otherwise down would stay set and block the next press.
      if (!press) {
        if (!repeat) grab.down = false;
        continue;
      }
      if (grab.mask != mods) continue;
      if (grab.down) continue;  // auto-repeat of a held shortcut
      grab.down = true;
      fire = grab.handler;
    }
  }
  if (fire) executor_.post(std::move(fire));
}

void X11GlobalHotkeys::run() {
  xcb_connection_t* c = connection_->raw();
  std::deque<xcb_generic_event_t*> pending;
  while (true) {
    pollfd fds[2] = {{connection_->fileDescriptor(), POLLIN, 0}, {stopPipe_[0].get(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) break;
    // On a broken connection poll would return at once every time, so the thread ends instead of
    // spinning.
    if (connection_->broken()) break;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) pending.push_back(event);
    while (!pending.empty()) {
      xcb_generic_event_t* event = pending.front();
      pending.pop_front();
      const std::uint8_t type = event->response_type & 0x7f;
      if (type == XCB_KEY_PRESS) {
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        handle(key->detail, key->state, true, false);
      } else if (type == XCB_KEY_RELEASE) {
        auto* key = reinterpret_cast<xcb_key_release_event_t*>(event);
        // Auto-repeat sends release and press with the same time stamp back to back.
        if (pending.empty())
          while (xcb_generic_event_t* next = xcb_poll_for_queued_event(c)) pending.push_back(next);
        bool repeat = false;
        if (!pending.empty() && (pending.front()->response_type & 0x7f) == XCB_KEY_PRESS) {
          auto* next = reinterpret_cast<xcb_key_press_event_t*>(pending.front());
          // Such a pair is one auto-repeat step: the press is dropped here and the release leaves
          // down set, so the handler does not fire again.
          repeat = next->detail == key->detail && next->time == key->time;
          if (repeat) {
            std::free(pending.front());
            pending.pop_front();
          }
        }
        handle(key->detail, key->state, false, repeat);
      }
      std::free(event);
    }
  }
  for (auto* event : pending) std::free(event);
}

}  // namespace tarvo::hotkeys
