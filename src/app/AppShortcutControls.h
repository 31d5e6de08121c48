#pragma once
// The hotkey rows' view of the delegate's shortcuts. Holds the delegate weakly: a page that
// outlives it (at shut-down) reads none and stores nothing.
#include <memory>

#include "ui/settings/ShortcutControls.h"

namespace tarvo {

class AppDelegate;

class AppShortcutControls final : public ShortcutControls {
 public:
  explicit AppShortcutControls(std::weak_ptr<AppDelegate> delegate = {}) : delegate_(std::move(delegate)) {}
  void attach(std::weak_ptr<AppDelegate> delegate) { delegate_ = std::move(delegate); }

  std::optional<hotkeys::Shortcut> shortcut(hotkeys::HotkeyName name) override;
  void store(hotkeys::HotkeyName name, const std::optional<hotkeys::Shortcut>& shortcut) override;
  std::optional<hotkeys::GrabOutcome> grabOutcome(hotkeys::HotkeyName name) override;
  void pauseGrabs() override;
  void resumeGrabs() override;

 private:
  std::weak_ptr<AppDelegate> delegate_;
};

}  // namespace tarvo
