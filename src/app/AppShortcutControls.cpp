/*
 * Forwards shortcut reads, writes and grab pauses to the delegate, taking a strong reference at
 * the start of the call so the delegate stays alive until it returns.
 */
#include "app/AppShortcutControls.h"

#include "app/AppDelegate.h"

namespace tarvo {

std::optional<hotkeys::Shortcut> AppShortcutControls::shortcut(hotkeys::HotkeyName name) {
  auto delegate = delegate_.lock();
  return delegate ? delegate->hotkeyManager().shortcut(name) : std::nullopt;
}

void AppShortcutControls::store(hotkeys::HotkeyName name, const std::optional<hotkeys::Shortcut>& shortcut) {
  if (auto delegate = delegate_.lock()) delegate->setShortcut(name, shortcut);
}

// An empty answer also covers a delegate that is gone, so callers can't tell that from a manager
// without an outcome.
std::optional<hotkeys::GrabOutcome> AppShortcutControls::grabOutcome(hotkeys::HotkeyName name) {
  auto delegate = delegate_.lock();
  return delegate ? delegate->hotkeyManager().outcome(name) : std::nullopt;
}

void AppShortcutControls::pauseGrabs() {
  if (auto delegate = delegate_.lock()) delegate->hotkeyManager().pause();
}

void AppShortcutControls::resumeGrabs() {
  if (auto delegate = delegate_.lock()) delegate->hotkeyManager().resume();
}

}  // namespace tarvo
