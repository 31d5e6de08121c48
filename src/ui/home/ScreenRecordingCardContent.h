#pragma once
// The Screen Recording card as drawn: title, why it helps, "Allow" (Return presses it) and "Not
// now", and while access is missing the settings entry to switch on with a line under it.
// Blocks by objectName: "cardFrame", "title", "body", "allow", "notNow", "switchHint", "footnote".
#include <QWidget>

#include "ui/home/ScreenRecordingSheetModel.h"

class QAbstractButton;

namespace tarvo {

class OnboardingCardFrame;

class ScreenRecordingCardContent final : public QWidget {
  Q_OBJECT
 public:
  explicit ScreenRecordingCardContent(QWidget* parent = nullptr);

  void render(const ScreenRecordingCardState& state);

 signals:
  void allowClicked();
  void notNowClicked();

 private:
  OnboardingCardFrame* frame_;
  QWidget* switchHint_;
  QWidget* footnote_;
};

}  // namespace tarvo
