#pragma once
// What a card shows while an account is being checked: a small spinner, or a line of text once the
// check is slow. Found as "checking"; its pieces as "spinner" and "checkingText".
#include <QWidget>

#include "ui/shared/indicators/CheckingDisplay.h"

namespace tarvo {

class Spinner;
class TextBlock;

class OnboardingChecking final : public QWidget {
  Q_OBJECT
 public:
  explicit OnboardingChecking(const CheckingDisplay& display = {}, QWidget* parent = nullptr);

  void setDisplay(const CheckingDisplay& display);
  const CheckingDisplay& display() const { return display_; }

 private:
  CheckingDisplay display_;
  Spinner* spinner_;
  TextBlock* text_;
};

}  // namespace tarvo
