/*
 * Swaps a spinner and a line of text in one column. setDisplay() flips both visibilities together,
 * so exactly one is meant to show, and the layout gives a hidden widget no room.
 */
#include "ui/shared/indicators/OnboardingChecking.h"

#include <QVBoxLayout>

#include "ui/shared/indicators/Spinner.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {

OnboardingChecking::OnboardingChecking(const CheckingDisplay& display, QWidget* parent)
    : QWidget(parent), spinner_(new Spinner), text_(new TextBlock) {
  setObjectName(QStringLiteral("checking"));
  spinner_->setObjectName(QStringLiteral("spinner"));
  text_->setObjectName(QStringLiteral("checkingText"));
  text_->setFont(uiFont(13));
  text_->setColour(Theme::signIn::secondaryText);
  text_->setAlignment(Qt::AlignHCenter);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(spinner_, 0, Qt::AlignCenter);
  stack->addWidget(text_);
  // The first state goes through the same path as later ones, so the pieces cannot start out
  // disagreeing with display_.
  setDisplay(display);
}

void OnboardingChecking::setDisplay(const CheckingDisplay& display) {
  display_ = display;
  const bool spinner = display.kind == CheckingDisplay::Kind::spinner;
  // Emptied for the spinner, so an earlier message does not linger in the hidden block.
  text_->setText(spinner ? QString() : QString::fromStdString(display.text));
  spinner_->setVisible(spinner);
  text_->setVisible(!spinner);
}

}  // namespace tarvo
