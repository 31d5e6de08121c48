/*
 * Follows a sign-in model it owns and switches between a checking line, a signed-in block and a
 * collapsible sign-in form. The widgets are built once in the constructor; after that, a change
 * signal from the model leads to redraw, which derives a form state and sets visibility, texts and
 * colours from it. A request to focus the e-mail field is kept in a flag that redraw also serves,
 * so it can wait for a running check to end.
 */
#include "ui/settings/AccountSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/shared/buttons/HomeButton.h"
#include "ui/shared/containers/CollapsibleBox.h"
#include "ui/shared/indicators/Spinner.h"
#include "ui/shared/indicators/StatusPill.h"
#include "ui/shared/text/Qs.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"
#include "ui/signin/MailApp.h"
#include "ui/signin/SignInForm.h"
#include "ui/signin/SignInFormState.h"

namespace tarvo {
namespace {

// The text and, for the error line, the colour are left for redraw to set.
TextBlock* caption(const char* name, double points) {
  auto* text = new TextBlock;
  text->setObjectName(QString::fromLatin1(name));
  text->setFont(uiFont(points));
  return text;
}

}  // namespace

AccountSection::AccountSection(std::unique_ptr<SignInModel> model, const MailApp& mailApp, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
  setObjectName(QStringLiteral("accountSection"));

  checking_ = new QWidget;
  checking_->setObjectName(QStringLiteral("checkingLine"));
  auto* checkingRow = new QHBoxLayout(checking_);
  checkingRow->setContentsMargins(0, 0, 0, 0);
  spinner_ = new Spinner(Spinner::kSmall);
  spinner_->setObjectName(QStringLiteral("accountSpinner"));
  checkingText_ = caption("checkingText", 13);
  checkingText_->setColour(Theme::signIn::secondaryText);
  checkingRow->addWidget(spinner_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  checkingRow->addWidget(checkingText_, 1);

  signedIn_ = new QWidget;
  signedIn_->setObjectName(QStringLiteral("signedInLine"));
  auto* signedInStack = new QVBoxLayout(signedIn_);
  signedInStack->setContentsMargins(0, 0, 0, 0);
  signedInStack->setSpacing(10);
  auto* accountRow = new QHBoxLayout;
  accountRow->setSpacing(10);
  accountLine_ = new QLabel;
  accountLine_->setObjectName(QStringLiteral("accountLine"));
  accountLine_->setFont(uiFont(13));
  // Lets the user select the account line with the mouse to copy it.
  accountLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A QLabel otherwise guesses the format, and an account name that contains markup would be
  // rendered instead of shown literally.
  accountLine_->setTextFormat(Qt::PlainText);
  pill_ = new StatusPill(QStringLiteral("Signed in"), SettingsPillTone::good);
  accountRow->addWidget(accountLine_, 0, Qt::AlignVCenter);
  accountRow->addWidget(pill_, 0, Qt::AlignVCenter);
  accountRow->addStretch(1);
  signedInStack->addLayout(accountRow);
  note_ = caption("note", 11.5);
  note_->setColour(Theme::signIn::secondaryText);
  signedInStack->addWidget(note_);
  error_ = caption("error", 11.5);
  signedInStack->addWidget(error_);
  signOut_ = new HomeButton(QStringLiteral("Sign out"), HomeButtonStyle::Kind::secondary);
  signOut_->setObjectName(QStringLiteral("signOut"));
  connect(signOut_, &HomeButton::clicked, this, [this] { model_->signOut(); });
  signedInStack->addWidget(signOut_, 0, Qt::AlignLeft);

  SignInForm::Options options;
  // redraw sets the same value in its own inputs, so the form and this block work from the same
  // sign-out setting.
  options.showsSignOut = true;
  options.showsModeSwitch = false;
  options.mailApp = mailApp;
  form_ = new SignInForm(*model_, std::move(options));
  formBox_ = new CollapsibleBox(form_);
  formBox_->setObjectName(QStringLiteral("signInForm"));

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->addWidget(checking_);
  stack->addWidget(signedIn_);
  stack->addWidget(formBox_);

  connect(model_.get(), &SignInModel::changed, this, &AccountSection::redraw);
  // No change signal has arrived yet, so this call shows the model's current phase.
  redraw();
}

// Outside a check, redraw serves the request at once. During one, the flag stays set until a
// change signal brings a later phase.
void AccountSection::focusEmailField() {
  wantsEmailFocus_ = true;
  redraw();
}

void AccountSection::redraw() {
  const SignInModel::Phase& phase = model_->phase();
  // The form's own reading of the model: the same account line, note and error tone.
  SignInFormInputs inputs = SignInFormInputs::of(*model_);
  inputs.showsSignOut = true;
  const SignInFormState state = buildSignInFormState(inputs);

  checking_->setVisible(state.checking.has_value());
  // The text kind shows only the text, and any other kind shows only the spinner. With no checking
  // display both are hidden.
  const bool asText = state.checking && state.checking->kind == CheckingDisplay::Kind::text;
  spinner_->setVisible(state.checking && !asText);
  checkingText_->setVisible(asText);
  checkingText_->setText(asText ? qs(state.checking->text) : QString());

  // The form opens before the signed-in line hides, so a focus on "Sign out" passes to the form
  // beside it rather than to the next section.
  formBox_->setCollapsed(phase.kind != SignInModel::Phase::Kind::linkSent &&
                         phase.kind != SignInModel::Phase::Kind::signedOut);
  const bool signedIn = phase.kind == SignInModel::Phase::Kind::signedIn;
  signedIn_->setVisible(signedIn);
  // In other phases these widgets keep their old contents, which cannot be seen because the whole
  // block is hidden. They are filled again on each redraw while signed in.
  if (signedIn) {
    accountLine_->setVisible(state.accountLine.has_value());
    accountLine_->setText(qs(state.accountLine.value_or("")));
    accountLine_->setAccessibleName(accountLine_->text());
    note_->setVisible(state.note.has_value());
    note_->setText(qs(state.note.value_or("")));
    error_->setVisible(state.error.has_value());
    error_->setText(qs(state.error.value_or("")));
    error_->setColour(state.errorTone == SignInFormState::Tone::secondary ? Theme::signIn::secondaryText
                                                                          : Theme::signIn::error);
  }
  // Comes after the collapse step, so in the signedOut phase the form is already open when it is
  // asked to take the focus. The first redraw past checking uses up the request, whatever the
  // phase.
  if (wantsEmailFocus_ && phase.kind != SignInModel::Phase::Kind::checking) {
    // Cleared before the call, so a redraw set off by the focus change does not repeat the
    // request.
    wantsEmailFocus_ = false;
    form_->focusEmailField();
  }
}

}  // namespace tarvo
