#pragma once
// Records bindings; tests press them by id and can mark shortcuts as taken.
#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/hotkeys/Hotkeys.h"

namespace tarvo::hotkeys {

class FakeGlobalHotkeys final : public GlobalHotkeys {
 public:
  struct Binding {
    Shortcut shortcut;
    std::function<void()> onKeyDown;
  };

  GrabOutcome bind(std::string_view id, const Shortcut& shortcut, std::function<void()> onKeyDown) override {
    bindings.erase(std::string(id));
    ++bindCalls;
    if (taken.contains(shortcut.storedText())) return GrabOutcome::taken;
    bindings[std::string(id)] = Binding{shortcut, std::move(onKeyDown)};
    return GrabOutcome::grabbed;
  }
  void unbind(std::string_view id) override { bindings.erase(std::string(id)); }

  // False when nothing is bound under `id`.
  bool press(const std::string& id) {
    auto it = bindings.find(id);
    if (it == bindings.end()) return false;
    auto handler = it->second.onKeyDown;
    if (handler) handler();
    return true;
  }

  std::map<std::string, Binding> bindings;
  std::set<std::string> taken;  // stored texts of shortcuts another program holds
  int bindCalls = 0;
};

}  // namespace tarvo::hotkeys
