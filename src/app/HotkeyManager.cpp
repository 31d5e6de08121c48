/*
 * Keeps the two global shortcuts bound to what the preferences now hold, and sends their key-downs
 * to `onFire` and `onPasteLast`. Each name has a State that records the last bind, which lets sync
 * skip a grab that stands, retry one that failed and report a failure once. pause and resume wrap
 * this in a counter: while it is above zero, bindOne does nothing.
 */
#include "app/HotkeyManager.h"

#include "platform/prefs/Preferences.h"

namespace tarvo {

using hotkeys::GrabOutcome;
using hotkeys::HotkeyName;

HotkeyManager::HotkeyManager(hotkeys::GlobalHotkeys& hotkeys, std::function<PreferenceDomain&()> preferences)
    : hotkeys_(hotkeys), preferences_(std::move(preferences)), self_(std::make_shared<HotkeyManager*>(this)) {
  bindOne(HotkeyName::capture);
  bindOne(HotkeyName::pasteLast);
}

HotkeyManager::~HotkeyManager() {
  *self_ = nullptr;
  hotkeys_.unbind(hotkeys::identifier(HotkeyName::capture));
  hotkeys_.unbind(hotkeys::identifier(HotkeyName::pasteLast));
}

std::optional<hotkeys::Shortcut> HotkeyManager::shortcut(HotkeyName name) const {
  return hotkeys::currentShortcut(name, preferences_());
}

std::optional<GrabOutcome> HotkeyManager::outcome(HotkeyName name) const {
  auto it = state_.find(name);
  return it == state_.end() ? std::nullopt : it->second.outcome;
}

void HotkeyManager::pause() {
  if (pauses_++ > 0) return;
  for (HotkeyName name : {HotkeyName::capture, HotkeyName::pasteLast})
    hotkeys_.unbind(hotkeys::identifier(name));
  // Forgetting the last bind makes resume grab again; with the old state kept, bindOne would take
  // the shortcut as still grabbed and return early.
  state_.clear();
}

void HotkeyManager::resume() {
  // Pause, pause, resume leaves 1 and binds nothing; the second resume reaches 0 and syncs. An
  // unmatched resume is ignored.
  if (pauses_ == 0 || --pauses_ > 0) return;
  sync();
}

void HotkeyManager::bindOne(HotkeyName name) {
  if (pauses_ > 0) return;
  State& state = state_[name];
  const std::optional<hotkeys::Shortcut> wanted = shortcut(name);
  const std::string_view id = hotkeys::identifier(name);
  if (state.outcome && wanted == state.bound && *state.outcome == GrabOutcome::grabbed) return;
  if (!wanted) {
    hotkeys_.unbind(id);
    state = State{};
    return;
  }
  // The handler holds the manager weakly: a key-down after the manager is gone does nothing.
  std::weak_ptr<HotkeyManager*> weak = self_;
  const GrabOutcome outcome = hotkeys_.bind(id, *wanted, [weak, name] {
    auto self = weak.lock();
    if (!self || !*self) return;
    const std::function<void()>& handler =
        name == HotkeyName::capture ? (*self)->onFire : (*self)->onPasteLast;
    if (handler) handler();
  });
  const bool changed = wanted != state.bound || state.outcome != outcome;
  state.bound = wanted;
  state.outcome = outcome;
  // A retry that fails the same way keeps the flag, so sync stays quiet about it.
  if (changed) state.reported = false;
}

void HotkeyManager::sync() {
  for (HotkeyName name : {HotkeyName::capture, HotkeyName::pasteLast}) {
    bindOne(name);
    State& state = state_[name];
    if (state.outcome && *state.outcome != GrabOutcome::grabbed && !state.reported && onProblem &&
        state.bound) {
      // Set before the call, so an onProblem that itself calls sync does not report this failure
      // twice.
      state.reported = true;
      onProblem(name, *state.bound, *state.outcome);
    }
  }
}

}  // namespace tarvo
