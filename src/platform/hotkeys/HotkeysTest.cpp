/*
 * Checks the default shortcuts, the two text forms and the preference rules, with a fake
 * preference domain in place of the real one.
 */
#include "platform/hotkeys/Hotkeys.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/prefs/FakePreferences.h"

namespace tarvo::hotkeys {
namespace {

TEST(HotkeysTest, DefaultsAreSuperApostropheAndSemicolon) {
  EXPECT_EQ(defaultShortcut(HotkeyName::capture).displayText(), "Super+'");
  EXPECT_EQ(defaultShortcut(HotkeyName::pasteLast).displayText(), "Super+;");
  EXPECT_EQ(defaultShortcut(HotkeyName::capture).modifiers, command);
  EXPECT_EQ(identifier(HotkeyName::capture), "capture");
  EXPECT_EQ(identifier(HotkeyName::pasteLast), "pasteLast");
}

// All four modifiers are set, so the expected text also pins their order.
TEST(HotkeysTest, StoredTextRoundTrips) {
  const Shortcut s{"k", control | option | shift | command};
  EXPECT_EQ(s.storedText(), "Ctrl+Alt+Shift+Super+k");
  EXPECT_EQ(s.displayText(), "Ctrl+Alt+Shift+Super+K");
  EXPECT_EQ(Shortcut::parse(s.storedText()), s);
  // In turn: an empty text, no key, an unknown modifier, a space in the key, and a lone plus,
  // which splits into two empty parts.
  for (const char* bad : {"", "Super+", "Hyper+k", "Super+a b", "+"})
    EXPECT_FALSE(Shortcut::parse(bad)) << bad;
}

// The steps share one domain, so each read sees what the step before it stored.
TEST(HotkeysTest, FirstReadStoresTheDefaultAndAClearedShortcutStaysCleared) {
  FakePreferenceDomain prefs;
  EXPECT_EQ(currentShortcut(HotkeyName::capture, prefs), defaultShortcut(HotkeyName::capture));
  EXPECT_EQ(prefs.string("capture"), "Super+apostrophe");
  setShortcut(HotkeyName::capture, std::nullopt, prefs);
  EXPECT_EQ(currentShortcut(HotkeyName::capture, prefs), std::nullopt);
  // A shortcut without modifiers is valid and is stored as the bare key name.
  setShortcut(HotkeyName::capture, Shortcut{"F5", 0}, prefs);
  EXPECT_EQ(currentShortcut(HotkeyName::capture, prefs)->displayText(), "F5");
  prefs.set("pasteLast", "Nonsense+x");
  EXPECT_EQ(currentShortcut(HotkeyName::pasteLast, prefs), defaultShortcut(HotkeyName::pasteLast));
  EXPECT_EQ(prefs.string("pasteLast"), "Nonsense+x");  // left as stored
}

}  // namespace
}  // namespace tarvo::hotkeys
