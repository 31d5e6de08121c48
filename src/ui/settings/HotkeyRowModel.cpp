/*
 * Decides what becomes of a chord recorded for one shortcut name: an accepted one is stored and
 * becomes the one to go back to, a refused one leaves a message and has the earlier one stored
 * again. It also pauses the grabs during recording and puts a failed grab into words. The current
 * shortcut is read from the controls each time and not kept here.
 */
#include "ui/settings/HotkeyRowModel.h"

#include "support/PlatformTexts.h"
#include "ui/settings/ShortcutControls.h"

namespace tarvo {

using hotkeys::GrabOutcome;
using hotkeys::Shortcut;

HotkeyRowModel::HotkeyRowModel(hotkeys::HotkeyName name, ShortcutControls& controls)
    : name_(name), controls_(controls), previous_(controls.shortcut(name)) {}

HotkeyRowModel::~HotkeyRowModel() {
  listeningChanged(false);
}

// Pauses and resumes must balance, so a repeated state is dropped: true, true, false gives one
// pause and one resume. The destructors of the row and the model can therefore both pass false.
void HotkeyRowModel::listeningChanged(bool listening) {
  if (listening == paused_) return;
  paused_ = listening;
  if (listening)
    controls_.pauseGrabs();
  else
    controls_.resumeGrabs();
}

std::optional<Shortcut> HotkeyRowModel::shortcut() const {
  return controls_.shortcut(name_);
}

// Shift is added before comparing, so Alt and Alt+Shift both come to shift | option and are
// refused. Ctrl+Alt keeps its control bit and passes; Shift alone lacks option and passes.
bool HotkeyRowModel::isRefused(const Shortcut& shortcut) {
  const std::uint32_t flags = (shortcut.modifiers | hotkeys::shift) & hotkeys::kAllModifiers;
  return flags == (hotkeys::shift | hotkeys::option);
}

void HotkeyRowModel::shortcutChanged(const std::optional<Shortcut>& value) {
  // Clearing counts as accepted: it empties `previous_`, and a later refusal then stores the
  // default.
  if (!value || !isRefused(*value)) {
    rejectionMessage_.reset();
    previous_ = value;
    controls_.store(name_, value);
    return;
  }
  // The refused chord is never stored, so it is never grabbed either.
  controls_.store(name_, previous_.value_or(hotkeys::defaultShortcut(name_)));
  rejectionMessage_ = std::string(platformtexts::kAltOnlyShortcutRefused);
}

std::optional<std::string> HotkeyRowModel::grabProblem() const {
  const std::optional<Shortcut> current = shortcut();
  const std::optional<GrabOutcome> outcome = controls_.grabOutcome(name_);
  if (!current || !outcome) return std::nullopt;
  switch (*outcome) {
    case GrabOutcome::taken:
      return "Another program already uses " + current->displayText() + ". Choose another shortcut.";
    case GrabOutcome::unknownKey:
      return current->displayText() + " is not on this keyboard. Choose another shortcut.";
    case GrabOutcome::grabbed:
    case GrabOutcome::unavailable:
      break;
  }
  return std::nullopt;
}

}  // namespace tarvo
