/*
 * Builds a card with a title and one primary button, whose click calls begin() on the onboarding
 * model. Everything is set up in the constructor, and the card keeps no state that would need a
 * redraw.
 */
#include "ui/onboarding/WelcomeCard.h"

#include <QPointer>
#include <QVBoxLayout>

#include "ui/onboarding/OnboardingModel.h"
#include "ui/shared/buttons/AuthButton.h"
#include "ui/shared/buttons/DefaultAction.h"
#include "ui/shared/containers/OnboardingCardFrame.h"
#include "ui/shared/text/OnboardingText.h"
#include "ui/shared/text/TextBlock.h"

namespace tarvo {

WelcomeCard::WelcomeCard(OnboardingModel& model, QWidget* parent)
    : QWidget(parent), primary_(new AuthButton(AuthButtonKind::primary, QStringLiteral("Set up Tarvo"))) {
  setObjectName(QStringLiteral("welcomeCard"));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(OnboardingCardFrame::kSpacing);
  column->addWidget(OnboardingText::cardTitle(QString::fromUtf8(kTitle), true));
  column->addSpacing(7);
  primary_->setObjectName(QStringLiteral("primary"));
  primary_->setAccessibleName(primary_->text());
  // The button was created without a parent. Adding it to this layout places it under content, so
  // Qt deletes it together with the card.
  column->addWidget(primary_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new OnboardingCardFrame(true, content));
  bindDefaultAction(this, primary_);
  // The click handler holds a guarded pointer, so a click after the model is gone does nothing.
  QPointer<OnboardingModel> target(&model);
  connect(primary_, &QPushButton::clicked, this, [target] {
    if (target) target->begin();
  });
}

}  // namespace tarvo
