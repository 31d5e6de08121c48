#pragma once
// One hotkey row's state: the shortcut a refusal goes back to and the message under the row.
// The rule: a shortcut whose only modifier besides Shift is Alt is refused (Alt alone collides
// with every application's menu keys); the row's previous shortcut, or the name's default when
// there is none, is stored again instead. A QObject only so that its row can hold it as a child;
// GUI thread.
#include <optional>
#include <string>

#include <QObject>

#include "platform/hotkeys/Hotkeys.h"

namespace tarvo {

class ShortcutControls;

class HotkeyRowModel final : public QObject {
 public:
  // `previous` starts as the shortcut the name holds now.
  HotkeyRowModel(hotkeys::HotkeyName name, ShortcutControls& controls);
  ~HotkeyRowModel() override;

  hotkeys::HotkeyName name() const { return name_; }
  std::optional<hotkeys::Shortcut> shortcut() const;
  const std::optional<hotkeys::Shortcut>& previous() const { return previous_; }
  const std::optional<std::string>& rejectionMessage() const { return rejectionMessage_; }
  // Said under the row when the stored shortcut could not be grabbed (another program holds it).
  std::optional<std::string> grabProblem() const;

  // The recorder's new value; none: the user cleared the shortcut.
  void shortcutChanged(const std::optional<hotkeys::Shortcut>& value);

  // The row's recorder started or stopped listening: our own grabs are let go meanwhile.
  void listeningChanged(bool listening);

  static bool isRefused(const hotkeys::Shortcut& shortcut);

 private:
  hotkeys::HotkeyName name_;
  ShortcutControls& controls_;
  std::optional<hotkeys::Shortcut> previous_;
  std::optional<std::string> rejectionMessage_;
  bool paused_ = false;
};

}  // namespace tarvo
