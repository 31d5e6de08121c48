#pragma once
// Receives the key-downs of the two named shortcuts. Construction binds both (capture first);
// `sync` binds again after the user changed a shortcut. A shortcut another program already holds
// is reported through `onProblem`, not silently lost. GUI thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/hotkeys/Hotkeys.h"

namespace tarvo {

class PreferenceDomain;

class HotkeyManager {
 public:
  using Problem = std::function<void(hotkeys::HotkeyName, const hotkeys::Shortcut&, hotkeys::GrabOutcome)>;

  HotkeyManager(hotkeys::GlobalHotkeys& hotkeys, std::function<PreferenceDomain&()> preferences);
  ~HotkeyManager();
  HotkeyManager(const HotkeyManager&) = delete;
  HotkeyManager& operator=(const HotkeyManager&) = delete;

  std::function<void()> onFire;
  std::function<void()> onPasteLast;
  // Set before the first sync to hear about the bindings made at construction too (they are
  // reported again by the next sync while they still fail).
  Problem onProblem;

  // Binds each name's current shortcut when it changed since the last bind (or failed then).
  void sync();
  // The shortcut now assigned to the name (none when cleared) and its display text.
  std::optional<hotkeys::Shortcut> shortcut(hotkeys::HotkeyName name) const;
  std::optional<hotkeys::GrabOutcome> outcome(hotkeys::HotkeyName name) const;
  // Lets go of both grabs until the matching resume, which binds them again; sync binds nothing
  // meanwhile and outcome is none. Calls nest.
  void pause();
  void resume();

 private:
  struct State {
    std::optional<hotkeys::Shortcut> bound;
    std::optional<hotkeys::GrabOutcome> outcome;
    bool reported = false;
  };
  void bindOne(hotkeys::HotkeyName name);

  hotkeys::GlobalHotkeys& hotkeys_;
  std::function<PreferenceDomain&()> preferences_;
  std::map<hotkeys::HotkeyName, State> state_;
  int pauses_ = 0;
  std::shared_ptr<HotkeyManager*> self_;
};

}  // namespace tarvo
