#pragma once
// The last set-up step: press the capture shortcut somewhere, see the header of what was captured
// in the pill, then "Finish setup" (shown in every state: finishing needs no capture). Found as
// "tryItCard"; its blocks as "instruction", "pill", "pasteLine", "pasteLastHint" and "primary".
#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "platform/hotkeys/Hotkeys.h"
#include "ui/shared/indicators/OnboardingPill.h"

namespace tarvo {

class AuthButton;
class OnboardingModel;
class TextBlock;

// The shortcut stored for a name, none when the user has none.
using ShortcutLookup = std::function<std::optional<hotkeys::Shortcut>(hotkeys::HotkeyName)>;

struct TryItCardInputs {
  bool waiting = true;
  std::optional<std::string> header;
  std::optional<std::string> failureMessage;
  bool keptOnly = false;  // the capture stayed in Tarvo: nothing to paste from the clipboard
  std::optional<hotkeys::Shortcut> capture;
  std::optional<hotkeys::Shortcut> pasteLast;
};

struct TryItCardState {
  std::string instruction;
  std::string pillText;
  OnboardingPill::Tone pillTone = OnboardingPill::Tone::waiting;
  int pillLineLimit = 2;
  bool pillProminent = false;
  bool showsPasteLine = false;  // "Now paste it anywhere."
  std::optional<std::string> pasteLastHint;
  friend bool operator==(const TryItCardState&, const TryItCardState&) = default;

  static TryItCardState build(const TryItCardInputs& in);
};

class TryItCard final : public QWidget {
  Q_OBJECT
 public:
  TryItCard(OnboardingModel& model, std::function<void()> onFinish, ShortcutLookup lookup,
            QWidget* parent = nullptr);
  const TryItCardState& state() const { return state_; }

  // "Later, Super+; pastes what you last captured into whatever you are typing in." when a
  // paste-last shortcut is stored.
  static std::optional<std::string> pasteLastHint(const std::optional<hotkeys::Shortcut>& pasteLast);

 private:
  void redraw();

  OnboardingModel& model_;
  ShortcutLookup lookup_;
  TryItCardState state_;
  TextBlock* instruction_;
  OnboardingPill* pill_;
  TextBlock* pasteLine_;
  TextBlock* pasteLastHint_;
  AuthButton* primary_;
};

}  // namespace tarvo
