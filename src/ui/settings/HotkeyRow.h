#pragma once
// One global shortcut on the settings page: its caption, the key-cap recorder on the right, and
// under them the row's refusal message and what went wrong with the grab, each only when there is
// one. Found as "hotkey:<name>" ("hotkey:capture", "hotkey:pasteLast"); its parts as "label",
// "keycap", "rejection" and "grabProblem".
#include <QString>
#include <QWidget>

#include "platform/hotkeys/Hotkeys.h"

namespace tarvo {

class HotkeyRowModel;
class KeyCapRecorder;
class TextBlock;

class HotkeyRow final : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kLabelPoints = 13;
  static constexpr double kMessagePoints = 11.5;

  // "Capture what's on screen", "Paste your last capture".
  static QString label(hotkeys::HotkeyName name);

  // `model` outlives the row.
  explicit HotkeyRow(HotkeyRowModel& model, QWidget* parent = nullptr);
  ~HotkeyRow() override;

  KeyCapRecorder* recorder() const { return recorder_; }
  // Shows the model again (after the shortcut changed elsewhere).
  void refresh();

 private:
  HotkeyRowModel& model_;
  KeyCapRecorder* recorder_;
  TextBlock* rejection_;
  TextBlock* grabProblem_;
};

}  // namespace tarvo
