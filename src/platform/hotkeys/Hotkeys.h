#pragma once
// System-wide keyboard shortcuts: the two named shortcuts of the application, how they are shown
// and stored, and the grab facility that reports their key-downs. The Mac modifier names are kept
// in code (command, option, control, shift); on Linux they are Super, Alt, Ctrl and Shift.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {
class PreferenceDomain;
}

namespace tarvo::hotkeys {

// Modifier flags (the Mac's device-independent values, so stored shortcuts read the same).
enum Modifier : std::uint32_t {
  shift = 1u << 17,
  control = 1u << 18,
  option = 1u << 19,
  command = 1u << 20,
};
inline constexpr std::uint32_t kAllModifiers = shift | control | option | command;

struct Shortcut {
  std::string key;  // an X keysym name: "apostrophe", "semicolon", "a", "F5"
  std::uint32_t modifiers = 0;

  // "Super+'", "Ctrl+Alt+K": the Linux way, modifiers in the order Ctrl, Alt, Shift, Super.
  std::string displayText() const;
  // What the preferences keep: "Super+apostrophe" (modifier names and the keysym name).
  std::string storedText() const;
  // The stored form back; none for an empty text, an unknown modifier or no key.
  static std::optional<Shortcut> parse(std::string_view stored);

  bool operator==(const Shortcut&) const = default;
};

enum class HotkeyName { capture, pasteLast };

// "capture", "pasteLast": the preference keys too.
std::string_view identifier(HotkeyName name);
// Super+' and Super+; (the keys of the Mac's key codes 39 and 41 on a US layout).
Shortcut defaultShortcut(HotkeyName name);

// The name's shortcut as the user left it. No stored entry yet: the default is stored and given.
// An empty stored text means the user cleared it (none). A text that does not parse reads as the
// default, without overwriting what is stored.
std::optional<Shortcut> currentShortcut(HotkeyName name, PreferenceDomain& preferences);
// Stores the user's choice; none clears the shortcut.
bool setShortcut(HotkeyName name, const std::optional<Shortcut>& shortcut, PreferenceDomain& preferences);

enum class GrabOutcome {
  grabbed,
  taken,        // another program holds this key combination
  unknownKey,   // the keysym is not on this keyboard
  unavailable,  // no X server (or no connection)
};

std::string_view describe(GrabOutcome outcome);

// Grabs key combinations for the whole desktop. Handlers run on the GUI thread, once per press:
// holding the keys down fires once.
class GlobalHotkeys {
 public:
  virtual ~GlobalHotkeys() = default;
  // Replaces what `id` had; on any outcome but `grabbed` nothing stays grabbed for `id`.
  virtual GrabOutcome bind(std::string_view id, const Shortcut& shortcut,
                           std::function<void()> onKeyDown) = 0;
  virtual void unbind(std::string_view id) = 0;
};

}  // namespace tarvo::hotkeys
