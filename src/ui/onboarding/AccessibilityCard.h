#pragma once
// The Accessibility step: why Tarvo needs it, the button that asks for it (each press again), the
// switch hint with its switch shown off and its lines while it is not granted, a recovery line once
// the first press has waited long enough, and the status pill. Found as "accessibilityCard"; its
// blocks as "body", "primary", "switchHint", "chooseLine", "recoveryLine" and "pill".
#include <functional>
#include <string>

#include <QWidget>

#include "ui/onboarding/OnboardingModel.h"
#include "ui/shared/indicators/OnboardingPill.h"

namespace tarvo {

class AuthButton;
class TextBlock;
class PermissionSwitchHint;

// What the card shows for one state.
struct AccessibilityCardView {
  std::string buttonTitle;
  bool showsSwitchHint = false;  // the hint and the line under it
  bool showsRecoveryLine = false;
  std::string pillText;
  OnboardingPill::Tone pillTone = OnboardingPill::Tone::waiting;
  bool switchShownOn = false;  // the hint's picture: on only once granted
  friend bool operator==(const AccessibilityCardView&, const AccessibilityCardView&) = default;

  static AccessibilityCardView build(const AccessibilityCardState& state);
};

// The card drawn from a state alone; the button runs onPress.
class AccessibilityCardContent final : public QWidget {
  Q_OBJECT
 public:
  AccessibilityCardContent(AccessibilityCardState state, std::function<void()> onPress,
                           QWidget* parent = nullptr);
  void setState(const AccessibilityCardState& state);
  const AccessibilityCardView& view() const { return view_; }

 private:
  void redraw();

  AccessibilityCardState state_;
  AccessibilityCardView view_;
  AuthButton* primary_;
  PermissionSwitchHint* hint_;
  TextBlock* choose_;
  TextBlock* recovery_;
  OnboardingPill* pill_;
};

// The card on the model: its state follows the model, its button asks the model.
class AccessibilityCard final : public QWidget {
  Q_OBJECT
 public:
  explicit AccessibilityCard(OnboardingModel& model, QWidget* parent = nullptr);
  AccessibilityCardContent* content() const { return content_; }

 private:
  AccessibilityCardContent* content_;
};

}  // namespace tarvo
