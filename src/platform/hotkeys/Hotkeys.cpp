/*
 * Turns a shortcut into its two text forms, reads the stored form back, and keeps the user's
 * choice in a preference domain. One modifier table drives both writing and parsing, so the names
 * written are the names accepted. currentShortcut tells three states apart: no entry, an empty
 * text and a shortcut text. setShortcut writes the last two.
 */
#include "platform/hotkeys/Hotkeys.h"

#include <array>
#include <cctype>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/prefs/Preferences.h"

namespace tarvo::hotkeys {
namespace {

struct ModifierName {
  Modifier flag;
  std::string_view name;
};
// Display and storage order.
constexpr std::array<ModifierName, 4> kModifierNames = {{
    {control, "Ctrl"},
    {option, "Alt"},
    {shift, "Shift"},
    {command, "Super"},
}};

// Keysym names of the keys that show as their character.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kPunctuation = {{
    {"apostrophe", "'"},
    {"semicolon", ";"},
    {"comma", ","},
    {"period", "."},
    {"slash", "/"},
    {"backslash", "\\"},
    {"minus", "-"},
    {"equal", "="},
    {"grave", "`"},
    {"bracketleft", "["},
    {"bracketright", "]"},
    {"space", "Space"},
    {"Return", "Enter"},
    {"Escape", "Esc"},
}};

// Names in the table show as their character or label and a single letter is raised to upper case;
// other names pass through, so "k" shows as "K" and "F5" stays "F5".
std::string keyDisplay(std::string_view key) {
  for (const auto& [name, shown] : kPunctuation)
    if (name == key) return std::string(shown);
  if (key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0])))
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
  return std::string(key);
}

// Bits outside the modifier table are dropped. The flags control | command with key "comma" give
// "Ctrl+Super+," for display and "Ctrl+Super+comma" for storage.
std::string joined(const Shortcut& s, bool display) {
  std::string out;
  for (const auto& m : kModifierNames) {
    if (!(s.modifiers & m.flag)) continue;
    out += m.name;
    out += '+';
  }
  out += display ? keyDisplay(s.key) : s.key;
  return out;
}

}  // namespace

std::string Shortcut::displayText() const {
  return joined(*this, true);
}
std::string Shortcut::storedText() const {
  return joined(*this, false);
}

// The last part is the key and the parts before it must be modifier names, matched by exact case
// and in whatever order; a repeated one changes nothing. "Ctrl+Alt+k" splits into Ctrl, Alt and k.
std::optional<Shortcut> Shortcut::parse(std::string_view stored) {
  if (stored.empty()) return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = stored.find('+', start);
    if (plus == std::string_view::npos) {
      parts.push_back(stored.substr(start));
      break;
    }
    parts.push_back(stored.substr(start, plus - start));
    start = plus + 1;
  }
  Shortcut shortcut;
  shortcut.key = std::string(parts.back());
  // A trailing plus leaves an empty last part: "Super+" has no key.
  if (shortcut.key.empty()) return std::nullopt;
  for (auto c : shortcut.key)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return std::nullopt;
  parts.pop_back();
  for (auto part : parts) {
    bool known = false;
    for (const auto& m : kModifierNames) {
      if (m.name == part) {
        shortcut.modifiers |= m.flag;
        known = true;
      }
    }
    if (!known) return std::nullopt;
  }
  return shortcut;
}

std::string_view identifier(HotkeyName name) {
  return name == HotkeyName::capture ? "capture" : "pasteLast";
}

Shortcut defaultShortcut(HotkeyName name) {
  return Shortcut{name == HotkeyName::capture ? "apostrophe" : "semicolon", command};
}

std::optional<Shortcut> currentShortcut(HotkeyName name, PreferenceDomain& preferences) {
  const std::string_view key = identifier(name);
  const std::optional<std::string> stored = preferences.string(key);
  if (!stored) {
    // A missing string may still be a value of another type, so the default is written only when
    // the key holds nothing at all.
    if (!preferences.value(key)) {
      const Shortcut fallback = defaultShortcut(name);
      preferences.set(key, fallback.storedText());
      return fallback;
    }
    return defaultShortcut(name);  // a value of another type: read as the default, left alone
  }
  if (stored->empty()) return std::nullopt;
  if (auto parsed = Shortcut::parse(*stored)) return parsed;
  return defaultShortcut(name);
}

// Clearing writes an empty text; with no entry at all, the next currentShortcut would store the
// default again.
bool setShortcut(HotkeyName name, const std::optional<Shortcut>& shortcut, PreferenceDomain& preferences) {
  return preferences.set(identifier(name), shortcut ? shortcut->storedText() : std::string());
}

std::string_view describe(GrabOutcome outcome) {
  switch (outcome) {
    case GrabOutcome::grabbed:
      return "grabbed";
    case GrabOutcome::taken:
      return "shortcut taken";
    case GrabOutcome::unknownKey:
      return "key not on this keyboard";
    case GrabOutcome::unavailable:
      return "no X11 display";
  }
  return "unavailable";
}

}  // namespace tarvo::hotkeys
