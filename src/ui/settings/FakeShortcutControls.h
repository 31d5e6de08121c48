/*
 * Gives tests a set of shortcut controls whose public fields they can fill in and read back. A
 * grab outcome is worked out on demand from the stored shortcut, the taken set and the pause
 * count.
 */
#pragma once
// Shortcuts kept in memory; chords listed in `taken` grab as another program's.
#include <map>
#include <set>
#include <string>

#include "ui/settings/ShortcutControls.h"

namespace tarvo {

class FakeShortcutControls final : public ShortcutControls {
 public:
  FakeShortcutControls() {
    for (auto name : {hotkeys::HotkeyName::capture, hotkeys::HotkeyName::pasteLast})
      shortcuts[name] = hotkeys::defaultShortcut(name);
  }
  std::optional<hotkeys::Shortcut> shortcut(hotkeys::HotkeyName name) override { return shortcuts[name]; }
  void store(hotkeys::HotkeyName name, const std::optional<hotkeys::Shortcut>& shortcut) override {
    shortcuts[name] = shortcut;
    ++stores;
  }
  // No outcome without a shortcut or during a pause. Entries in `taken` must have the stored form,
  // such as "Ctrl+Alt+k", not the displayed "Ctrl+Alt+K".
  std::optional<hotkeys::GrabOutcome> grabOutcome(hotkeys::HotkeyName name) override {
    const auto& s = shortcuts[name];
    if (!s || paused > 0) return std::nullopt;
    return taken.contains(s->storedText()) ? hotkeys::GrabOutcome::taken : hotkeys::GrabOutcome::grabbed;
  }
  // A count and not a flag, so an unbalanced pair shows: two pauses give 2, a surplus resume gives
  // -1.
  void pauseGrabs() override { ++paused; }
  void resumeGrabs() override { --paused; }

  std::map<hotkeys::HotkeyName, std::optional<hotkeys::Shortcut>> shortcuts;
  std::set<std::string> taken;
  int stores = 0;
  int paused = 0;
};

}  // namespace tarvo
