/*
 * Stacks a sign-in form, a checking indicator and a signed-in card in one grid cell and shows one
 * of them at a time. A change signal from the sign-in model leads to redraw, which builds a fresh
 * state from the phase and applies it to the widgets. The first show starts the model's load, and
 * "Continue" hands control to the onboarding model.
 */
#include "ui/onboarding/SignInCard.h"

#include <QGridLayout>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

#include "ui/onboarding/CardLine.h"
#include "ui/onboarding/OnboardingModel.h"
#include "ui/shared/buttons/AuthButton.h"
#include "ui/shared/buttons/DefaultAction.h"
#include "ui/shared/containers/OnboardingCardFrame.h"
#include "ui/shared/indicators/OnboardingChecking.h"
#include "ui/shared/indicators/OnboardingPill.h"
#include "ui/shared/text/OnboardingText.h"
#include "ui/shared/theme/Theme.h"
#include "ui/signin/SignInForm.h"

namespace tarvo {

// Phases other than checking and signedIn keep the default state, which has no overlay and so
// shows the form. A checking phase that comes without a display gets a default CheckingDisplay.
SignInCardState SignInCardState::build(const SignInModel::Phase& phase,
                                       const std::optional<CheckingDisplay>& checking) {
  using Kind = SignInModel::Phase::Kind;
  SignInCardState s;
  if (phase.kind == Kind::checking) {
    s.overlay = Overlay::checking;
    s.checking = checking.value_or(CheckingDisplay{});
  } else if (phase.kind == Kind::signedIn) {
    s.overlay = Overlay::signedIn;
    s.accountLine = SignInModel::accountLine(phase.account.name, phase.account.email);
  }
  return s;
}

SignInCard::SignInCard(OnboardingModel& model, MakeSignIn makeSignIn, MailApp mailApp, QWidget* parent)
    : QWidget(parent), signIn_(makeSignIn ? makeSignIn() : nullptr) {
  setObjectName(QStringLiteral("signInCard"));
  auto* stack = new QGridLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  // With no factory, or one that returned null, the card stays an empty widget: the child pointers
  // remain null and redraw is never connected. showEvent tests signIn_ for the same case.
  if (!signIn_) return;

  SignInForm::Options options;
  options.showsSignOut = false;
  options.showsModeSwitch = true;
  options.mailApp = std::move(mailApp);
  // Covered at first while the stored account is checked; the card starts the load itself.
  options.loadsWhenShown = false;
  form_ = new SignInForm(*signIn_, std::move(options));
  QSizePolicy keep = form_->sizePolicy();
  // The hidden form keeps its place in the layout, so the card does not shrink when an overlay
  // replaces it.
  keep.setRetainSizeWhenHidden(true);
  form_->setSizePolicy(keep);
  stack->addWidget(form_, 0, 0, Qt::AlignCenter);

  checking_ = new OnboardingChecking;
  checking_->setObjectName(QStringLiteral("cardChecking"));
  checking_->setMinimumHeight(60);
  checking_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  // Shares cell (0, 0) with the form. Having no alignment, it fills the cell, while the form and
  // the signed-in card are centred in it.
  stack->addWidget(checking_, 0, 0);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(OnboardingCardFrame::kSpacing);
  column->addWidget(OnboardingText::cardTitle(QStringLiteral("You're signed in")));
  accountLine_ = cardLine({}, kCardBodyPoints, Theme::signIn::secondaryText, "accountLine");
  column->addWidget(accountLine_);
  column->addWidget(
      new OnboardingPill(QStringLiteral("Signed in"), OnboardingPill::Tone::good, 2, false, true), 0,
      Qt::AlignHCenter);
  column->addSpacing(4);
  auto* next = new AuthButton(AuthButtonKind::primary, QStringLiteral("Continue"));
  next->setObjectName(QStringLiteral("primary"));
  next->setAccessibleName(next->text());
  column->addWidget(next);
  signedIn_ = new OnboardingCardFrame(true, content);
  signedIn_->setObjectName(QStringLiteral("signedInCard"));
  stack->addWidget(signedIn_, 0, 0, Qt::AlignCenter);
  bindDefaultAction(signedIn_, next);

  // The guarded pointer turns null when the model is destroyed, and a later click then does
  // nothing.
  QPointer<OnboardingModel> target(&model);
  connect(next, &QPushButton::clicked, this, [target] {
    if (target) target->signInDone();
  });
  connect(signIn_.get(), &SignInModel::changed, this, &SignInCard::redraw);
  redraw();
}

void SignInCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored, and do not count as the first show.
  if (loaded_ || event->spontaneous() || !signIn_) return;
  // Set before load() runs, so a show event raised during the load cannot start a second one.
  loaded_ = true;
  signIn_->load();
}

void SignInCard::redraw() {
  // Read before state_ is replaced: focus moves only on the change into signedIn, not on later
  // redraws while still signed in.
  const bool wasSignedIn = state_.overlay == SignInCardState::Overlay::signedIn;
  state_ = SignInCardState::build(signIn_->phase(), signIn_->checkingDisplay());
  form_->setVisible(state_.formShown());
  checking_->setVisible(state_.overlay == SignInCardState::Overlay::checking);
  checking_->setDisplay(state_.checking);
  signedIn_->setVisible(state_.overlay == SignInCardState::Overlay::signedIn);
  accountLine_->setVisible(state_.accountLine.has_value());
  accountLine_->setText(QString::fromStdString(state_.accountLine.value_or(std::string())));
  // The form that had the focus is gone: Return now means "Continue".
  if (!wasSignedIn && state_.overlay == SignInCardState::Overlay::signedIn && isVisible())
    signedIn_->setFocus();
}

}  // namespace tarvo
