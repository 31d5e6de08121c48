/*
 * Draws the Accessibility step from a small state and sends button presses back to the model.
 * build() turns a state into texts and flags, the content widget keeps the last state and copies
 * those values into its widgets, and the outer card joins that widget to the model. A press never
 * alters the card directly: it goes to the model, whose changed signal brings the new state back
 * through setState().
 */
#include "ui/onboarding/AccessibilityCard.h"

#include <QPointer>
#include <QVBoxLayout>

#include "support/PlatformTexts.h"
#include "ui/onboarding/CardLine.h"
#include "ui/shared/buttons/AuthButton.h"
#include "ui/shared/buttons/DefaultAction.h"
#include "ui/shared/containers/OnboardingCardFrame.h"
#include "ui/shared/indicators/PermissionSwitchHint.h"
#include "ui/shared/text/OnboardingText.h"
#include "ui/shared/text/Qs.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {

// Depends on nothing but `state`. The title follows `pressed` alone, so it keeps its second
// wording after the grant. The recovery line needs all three conditions: with the wait over but no
// press, it stays hidden.
AccessibilityCardView AccessibilityCardView::build(const AccessibilityCardState& state) {
  AccessibilityCardView view;
  view.buttonTitle =
      state.pressed ? std::string(platformtexts::kOpenSystemSettingsAgain) : "Set up Accessibility";
  view.showsSwitchHint = !state.granted;
  view.showsRecoveryLine = !state.granted && state.pressed && state.recoveryElapsed;
  view.pillText = state.granted ? "Granted" : "Waiting for Accessibility…";
  view.pillTone = state.granted ? OnboardingPill::Tone::good : OnboardingPill::Tone::waiting;
  view.switchShownOn = state.granted;
  return view;
}

AccessibilityCardContent::AccessibilityCardContent(AccessibilityCardState state,
                                                   std::function<void()> onPress, QWidget* parent)
    : QWidget(parent), state_(state) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(OnboardingCardFrame::kSpacing);
  column->addWidget(OnboardingText::cardTitle(QStringLiteral("Let Tarvo read your screen")));
  column->addWidget(cardLine(qs(platformtexts::kAccessibilityCardBody), kCardBodyPoints,
                             Theme::signIn::secondaryText, "body"));
  column->addSpacing(7);
  // Made without a text, like the pill below; redraw() fills both in before the frame is built.
  primary_ = new AuthButton(AuthButtonKind::primary, {});
  primary_->setObjectName(QStringLiteral("primary"));
  column->addWidget(primary_);
  hint_ = new PermissionSwitchHint;
  hint_->setObjectName(QStringLiteral("switchHint"));
  column->addWidget(hint_, 0, Qt::AlignHCenter);
  choose_ = cardLine(qs(platformtexts::kAccessibilityCardChoose), kCardBodyPoints,
                     Theme::signIn::secondaryText, "chooseLine");
  column->addWidget(choose_);
  recovery_ = cardLine(qs(platformtexts::kAccessibilityCardRecovery), kCardNotePoints,
                       Theme::signIn::tertiaryText, "recoveryLine");
  column->addWidget(recovery_);
  pill_ = new OnboardingPill({}, OnboardingPill::Tone::waiting, 2);
  column->addWidget(pill_);
  redraw();  // the frame measures the content as first shown

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new OnboardingCardFrame(false, content));
  bindDefaultAction(this, primary_);
  // `onPress` may be empty, and calling an empty std::function would throw.
  connect(primary_, &QPushButton::clicked, this, [press = std::move(onPress)] {
    if (press) press();
  });
}

void AccessibilityCardContent::setState(const AccessibilityCardState& state) {
  // The model's changed signal also reports changes that leave this state as it was; those end
  // here without touching the widgets.
  if (state == state_) return;
  state_ = state;
  redraw();
}

void AccessibilityCardContent::redraw() {
  view_ = AccessibilityCardView::build(state_);
  primary_->setText(QString::fromStdString(view_.buttonTitle));
  // Set along with the text, so that a screen reader hears the same wording after the title
  // changes.
  primary_->setAccessibleName(primary_->text());
  hint_->setVisible(view_.showsSwitchHint);
  hint_->setOn(view_.switchShownOn);
  // The line explains the hint above it, so both follow one flag.
  choose_->setVisible(view_.showsSwitchHint);
  recovery_->setVisible(view_.showsRecoveryLine);
  pill_->setText(QString::fromStdString(view_.pillText));
  pill_->setTone(view_.pillTone);
}

AccessibilityCard::AccessibilityCard(OnboardingModel& model, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("accessibilityCard"));
  // The callback is kept by the button and could run after the model is gone; the QPointer is null
  // by then and the press does nothing.
  QPointer<OnboardingModel> target(&model);
  content_ = new AccessibilityCardContent(model.accessibilityCardState(), [target] {
    if (target) target->requestAccessibilityAccess();
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content_);
  setFocusProxy(content_);  // where Return reaches the button
  // No null check is needed here: the model is the sender, so it exists whenever this runs. With
  // `this` as context the connection also ends with the card.
  connect(&model, &OnboardingModel::changed, this,
          [this, target] { content_->setState(target->accessibilityCardState()); });
}

}  // namespace tarvo
