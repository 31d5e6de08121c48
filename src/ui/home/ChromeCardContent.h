#pragma once
// The Chrome card as drawn: title, the start command that opens the DevTools port, a note, "Check"
// (Return presses it; a spinner while a check runs) and "Not now", then the last outcome's pill
// and, where there is a settings place, "Open Settings".
// Blocks by objectName: "cardFrame", "title", "menuPath", "note", "check", "checkSpinner", "notNow",
// "pill", "openSettings".
#include <QWidget>

#include "ui/home/ChromeSheetModel.h"

namespace tarvo {

class OnboardingCardFrame;

class AuthButton;
class OnboardingPill;
class Spinner;

class ChromeCardContent final : public QWidget {
  Q_OBJECT
 public:
  explicit ChromeCardContent(QWidget* parent = nullptr);

  void render(const ChromeCardState& state);

 signals:
  void checkClicked();
  void notNowClicked();
  void openSettingsClicked();

 private:
  OnboardingCardFrame* frame_;
  AuthButton* check_;
  Spinner* spinner_;
  OnboardingPill* pill_;
  AuthButton* openSettings_;
};

}  // namespace tarvo
