/*
 * Draws the sign-in screen and hands what the user does to SignInModel. The constructor builds the
 * checking line, the signed-in block, four cards and the error line once; later they are shown,
 * hidden and refilled, not rebuilt. A model change calls redraw, which turns the model and the
 * form's options into a SignInFormState and copies that onto the widgets. Clicks go through
 * dispatch, and typed text goes to the model's setters. The widgets must be built before the first
 * applyColours and redraw, which use them without null checks.
 */
#include "ui/signin/SignInForm.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "relay/RelayTransport.h"
#include "support/MainExecutor.h"
#include "ui/shared/buttons/AuthButton.h"
#include "ui/shared/buttons/DefaultAction.h"
#include "ui/shared/containers/AuthCard.h"
#include "ui/shared/indicators/OnboardingChecking.h"
#include "ui/shared/indicators/Spinner.h"
#include "ui/shared/indicators/StatusPill.h"
#include "ui/shared/text/AuthDivider.h"
#include "ui/shared/text/AuthField.h"
#include "ui/shared/text/OnboardingText.h"
#include "ui/shared/text/Qs.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/AppIcon.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/AuthStyles.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"
#include "ui/signin/SignInModel.h"

namespace tarvo {
namespace {

using Action = SignInFormAction;
using Content = SignInFormState::Content;

// The first two are font sizes for uiFont; the integers below are widget sizes in pixels.
constexpr double kFootnote = 10;
constexpr double kSmallLine = 11.5;
constexpr int kIconSize = 56;
constexpr int kErrorMaxWidth = 380;
constexpr int kCancelMaxWidth = 160;
// Shared because redraw empties the button's text while a request runs and has to put the same
// title back.
const QString kPrimaryTitle = QStringLiteral("Email me a sign-in link");

// Escapes each run before adding the tags, so text such as an address cannot be read as markup: a
// strong run "a<b" becomes "<b>a&lt;b</b>".
QString richText(const AttributedText& runs) {
  QString html;
  for (const TextRun& run : runs) {
    const QString escaped = qs(run.text).toHtmlEscaped();
    html += run.strong ? QStringLiteral("<b>%1</b>").arg(escaped) : escaped;
  }
  return html;
}

// Installs a vertical layout without margins on the owner, which then owns it. With no margins,
// the spacing argument sets the gaps between blocks.
QVBoxLayout* column(QWidget* owner, int spacing) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// A text painted in a palette colour resolved at paint time. Short fixed lines keep to one line:
// their height then never depends on the width a card's layout tries them at.
TextBlock* line(const QString& text, double points, const AppearanceColor& colour,
                Qt::Alignment alignment = Qt::AlignHCenter, int lineLimit = 1) {
  auto* block = new TextBlock(text);
  block->setFont(uiFont(points));
  block->setColour(colour);
  block->setAlignment(alignment);
  block->setLineLimit(lineLimit);
  return block;
}

// Makes a new label on each call, because a widget can sit in only one card. Mouse events pass
// through the icon to what lies beneath it.
QLabel* iconLabel() {
  auto* icon = new QLabel;
  icon->setObjectName(QStringLiteral("icon"));
  icon->setFixedSize(kIconSize, kIconSize);
  icon->setPixmap(appIcon().pixmap(QSize(kIconSize, kIconSize)));
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  return icon;
}

// A card places its content by hand at the content's height for the card's width. After texts and
// visibility change inside it, every nested measure is marked stale and the card placed again, so
// nothing is squeezed into a height measured for the old content.
void refit(AuthCard* card) {
  if (!card->content()) return;
  // findChildren goes through all levels but leaves out the content widget itself, which is why
  // that one is marked separately afterwards.
  for (QWidget* w : card->content()->findChildren<QWidget*>()) w->updateGeometry();
  card->content()->updateGeometry();
  QEvent request(QEvent::LayoutRequest);
  // Sent, not posted, so the card has handled the request before refit returns.
  QCoreApplication::sendEvent(card, &request);
}

}  // namespace

SignInForm::SignInForm(SignInModel& model, Options options, QWidget* parent)
    : QWidget(parent), model_(&model), options_(std::move(options)) {
  // A value given by the caller wins; only an unset option is filled from the relay address. From
  // here on the option holds a value.
  if (!options_.relayConfigured) options_.relayConfigured = relayBaseURL().has_value();

  column_ = column(this, 4);
  // Every card is this wide; the signed-in lines and the error line get the same room.
  setMinimumWidth(AuthMetrics::cardWidth);

  checking_ = new OnboardingChecking;
  // The form's checking line is a footnote.
  if (auto* text = checking_->findChild<TextBlock*>(QStringLiteral("checkingText")))
    text->setFont(uiFont(kFootnote));

  // Each maker also stores the inner widgets that redraw needs in members, so all five have to run
  // before the first redraw.
  signedIn_ = makeSignedInBlock();
  signedOutCard_ = makeSignedOutCard();
  unavailableCard_ = makeUnavailableCard();
  waitingCard_ = makeWaitingCard();
  linkSentCard_ = makeLinkSentCard();

  error_ = new TextBlock;
  error_->setObjectName(QStringLiteral("error"));
  error_->setFont(uiFont(kFootnote));
  error_->setMaximumWidth(kErrorMaxWidth);

  // Order here is order on screen. The error line comes last, so it sits under whichever block is
  // showing. Adding a block to the layout also makes it a child of the form, which then deletes
  // it.
  for (QWidget* block : std::initializer_list<QWidget*>{
           checking_, signedIn_, signedOutCard_, unavailableCard_, waitingCard_, linkSentCard_, error_}) {
    column_->addWidget(block);
  }
  // Takes up spare height at the bottom, so the blocks stay at the top.
  column_->addStretch(1);

  // Needs sentText_, which makeLinkSentCard creates.
  applyColours();
  followAppearance(this, [this] { applyColours(); });
  connect(&model, &SignInModel::changed, this, [this] { redraw(); });
  // The signal reports only later changes, so the model's present state is drawn here.
  redraw();

  // The mail application is looked up once, off the GUI thread; the button appears when it is known.
  if (options_.mailApp.handlerURL) {
    // The form may be destroyed while the lookup runs. The guard is tested back on the main
    // thread, before the form is touched.
    QPointer<SignInForm> guard(this);
    MainExecutor* main = &model.mainExecutor();
    // The job takes its own copy of the lookup function, so it reads nothing from the form while
    // off the GUI thread.
    model.background().run([lookup = options_.mailApp.handlerURL, main, guard] {
      std::optional<MailApplication> found = lookup();
      // Widgets may be used only on the GUI thread, so the result is posted there.
      main->post([guard, found = std::move(found)] {
        if (!guard) return;
        // An empty result is stored as well; redraw then reports that there is no mail
        // application.
        guard->mailURL_ = found;
        guard->redraw();
      });
    });
  }
}

// Returns whether focus was requested. isVisibleTo asks if the field would show once the form
// does, so this works before the form is on screen and refuses when the card or email block around
// the field is hidden.
bool SignInForm::focusEmailField() {
  if (!emailField_->isVisibleTo(this) || !emailField_->isEnabled()) return false;
  emailField_->setFocus(Qt::OtherFocusReason);
  return true;
}

void SignInForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored, and must not start another load. Hiding and showing the form from code does load
  // again.
  if (!event->spontaneous() && model_ && options_.loadsWhenShown) model_->load();
}

// ---- Building ----

// The one stock label (a bold address inside its sentence) gets its colour here, again after each
// appearance change.
void SignInForm::applyColours() {
  // Starts from the label's present palette, so only the text colour changes. This runs in the
  // constructor and from the appearance callback, since a stored colour does not follow the
  // appearance by itself.
  QPalette palette = sentText_->palette();
  palette.setColor(QPalette::WindowText, resolve(Theme::signIn::secondaryText, currentAppearance()));
  sentText_->setPalette(palette);
}

// Builds the icon, title and subtitle for two cards. The caller passes its own two members by
// reference and receives the new labels in them. Both start empty and get their text in redraw.
QWidget* SignInForm::makeHeader(TextBlock*& title, TextBlock*& subtitle) {
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("header"));
  auto* layout = column(header, 4);
  QLabel* icon = iconLabel();
  icon->setObjectName(QStringLiteral("accountIcon"));  // the onboarding window finds it by this key
  layout->addWidget(icon, 0, Qt::AlignHCenter);
  title = OnboardingText::cardTitle({});
  title->setLineLimit(1);
  title->setObjectName(QStringLiteral("title"));
  layout->addWidget(title);
  subtitle = line({}, 13, Theme::signIn::secondaryText, Qt::AlignHCenter, 2);
  subtitle->setObjectName(QStringLiteral("subtitle"));
  layout->addWidget(subtitle);
  return header;
}

// Nests the parts that redraw hides as groups: the name block lies inside the email block, so
// hiding the email block removes both, and the two provider buttons share a row. The texts that
// depend on the mode are left empty here.
AuthCard* SignInForm::makeSignedOutCard() {
  auto* card = new AuthCard(Qt::AlignHCenter);
  card->setObjectName(QStringLiteral("signedOutCard"));
  auto* content = new QWidget;
  auto* layout = column(content, 9);
  layout->addWidget(makeHeader(signedOutTitle_, signedOutSubtitle_));

  emailBlock_ = new QWidget;
  emailBlock_->setObjectName(QStringLiteral("emailBlock"));
  auto* emailLayout = column(emailBlock_, 8);

  nameBlock_ = new QWidget;
  nameBlock_->setObjectName(QStringLiteral("nameBlock"));
  auto* nameLayout = column(nameBlock_, 4);
  const QString hint = QStringLiteral("so your captures can say who's looking");
  // The caption and the hint are read once, through the field's own name and description.
  TextBlock* caption = line(QStringLiteral("First name"), 12, Theme::signIn::secondaryText, Qt::AlignLeft);
  caption->setAccessibleName(QString());
  nameLayout->addWidget(caption);
  nameField_ = new AuthField(QStringLiteral("First name"), QString());
  nameField_->setObjectName(QStringLiteral("nameField"));
  nameField_->lineEdit()->setAccessibleDescription(hint);
  nameLayout->addWidget(nameField_);
  TextBlock* hintLine = line(hint, kSmallLine, Theme::signIn::secondaryText, Qt::AlignLeft);
  hintLine->setAccessibleName(QString());
  nameLayout->addWidget(hintLine);
  emailLayout->addWidget(nameBlock_);

  emailField_ = new AuthField(QStringLiteral("Email address"), QStringLiteral("you@example.com"));
  emailField_->setObjectName(QStringLiteral("emailField"));
  emailLayout->addWidget(emailField_);
  primary_ = new AuthButton(AuthButtonKind::primary, kPrimaryTitle);
  primary_->setObjectName(QStringLiteral("primary"));
  // Set explicitly, because a button without an accessible name is announced by its text, which is
  // empty while the spinner runs.
  primary_->setAccessibleName(kPrimaryTitle);
  // A child of the button but in no layout, so it lies over the button and is placed by hand.
  primarySpinner_ = new Spinner(Spinner::kSmall, primary_);
  primarySpinner_->setObjectName(QStringLiteral("primarySpinner"));
  // Centres the spinner in a button as wide as the card's inside. If the card were 400 wide with
  // 20 of padding and the spinner 16, x would be (400 - 40 - 16) / 2 = 172. It is computed once,
  // so a change to the button's width or height must be made here too.
  primarySpinner_->move((AuthMetrics::cardWidth - 2 * AuthMetrics::cardPadding - Spinner::kSmall) / 2,
                        (AuthMetrics::controlHeight - Spinner::kSmall) / 2);
  primarySpinner_->hide();
  emailLayout->addWidget(primary_);
  layout->addWidget(emailBlock_);

  divider_ = new AuthDivider(QStringLiteral("or"));
  divider_->setObjectName(QStringLiteral("divider"));
  layout->addWidget(divider_);

  // The two buttons get a container of their own so that the whole row can be hidden, along with
  // its gap in the column.
  providers_ = new QWidget;
  providers_->setObjectName(QStringLiteral("providers"));
  auto* row = new QHBoxLayout(providers_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  google_ = new AuthButton(AuthButtonKind::secondary, QStringLiteral("Continue with Google"));
  google_->setObjectName(QStringLiteral("google"));
  apple_ = new AuthButton(AuthButtonKind::secondary, QStringLiteral("Continue with Apple"));
  apple_->setObjectName(QStringLiteral("apple"));
  row->addWidget(google_);
  row->addWidget(apple_);
  layout->addWidget(providers_);

  TextBlock* footer = line(QStringLiteral("We keep your email and name. Captures are not stored."),
                           kSmallLine, Theme::signIn::tertiaryText);
  footer->setObjectName(QStringLiteral("footer"));
  layout->addWidget(footer);

  modeSwitch_ = new AuthButton(AuthButtonKind::link, QString());
  modeSwitch_->setObjectName(QStringLiteral("modeSwitch"));
  layout->addWidget(modeSwitch_, 0, Qt::AlignHCenter);
  card->setContent(content);

  // Each edit goes straight to the model. A redraw that follows finds the field already equal to
  // the model's value and leaves it alone, so the two do not set each other off.
  connect(nameField_, &AuthField::textChanged, this, [this](const QString& text) {
    if (model_) model_->setNameField(text.toStdString());
  });
  connect(emailField_, &AuthField::textChanged, this, [this](const QString& text) {
    if (model_) model_->setEmailField(text.toStdString());
  });
  connect(primary_, &QPushButton::clicked, this, [this] { dispatch(Action::sendEmailLink); });
  connect(google_, &QPushButton::clicked, this, [this] { dispatch(Action::continueWithGoogle); });
  connect(apple_, &QPushButton::clicked, this, [this] { dispatch(Action::continueWithApple); });
  connect(modeSwitch_, &QPushButton::clicked, this, [this] { dispatch(Action::toggleMode); });
  bindDefaultAction(card, primary_);
  return card;
}

// Holds only the header. Its labels take the same title and subtitle fields of the state as the
// signed-out card, but are separate widgets.
AuthCard* SignInForm::makeUnavailableCard() {
  auto* card = new AuthCard(Qt::AlignHCenter);
  card->setObjectName(QStringLiteral("unavailableCard"));
  auto* content = new QWidget;
  column(content, 9)->addWidget(makeHeader(unavailableTitle_, unavailableSubtitle_));
  card->setContent(content);
  return card;
}

AuthCard* SignInForm::makeWaitingCard() {
  auto* card = new AuthCard(Qt::AlignHCenter);
  card->setObjectName(QStringLiteral("waitingCard"));
  auto* content = new QWidget;
  auto* layout = column(content, 9);
  layout->addWidget(iconLabel(), 0, Qt::AlignHCenter);
  // The spinner and its text share one widget, so that they are centred together as a unit.
  auto* row = new QWidget;
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(8);
  auto* spinner = new Spinner;
  spinner->setObjectName(QStringLiteral("waitingSpinner"));
  rowLayout->addWidget(spinner, 0, Qt::AlignVCenter);
  auto* text = new TextBlock(QStringLiteral("Continue in your browser"));
  text->setObjectName(QStringLiteral("waitingText"));
  text->setFont(uiFont(14, QFont::DemiBold));
  text->setLineLimit(1);
  rowLayout->addWidget(text, 0, Qt::AlignVCenter);
  layout->addWidget(row, 0, Qt::AlignHCenter);
  // The line limit of 0 differs from the single line that line() sets by default; the text arrives
  // in redraw.
  waitingNote_ = line({}, 13, Theme::signIn::secondaryText, Qt::AlignHCenter, 0);
  waitingNote_->setObjectName(QStringLiteral("waitingNote"));
  layout->addWidget(waitingNote_);
  auto* cancel = new AuthButton(AuthButtonKind::secondary, QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("cancel"));
  cancel->setFixedWidth(kCancelMaxWidth);  // a full-width style held to its maximum
  layout->addWidget(cancel, 0, Qt::AlignHCenter);
  card->setContent(content);
  connect(cancel, &QPushButton::clicked, this, [this] { dispatch(Action::cancelBrowserSignIn); });
  return card;
}

AuthCard* SignInForm::makeLinkSentCard() {
  auto* card = new AuthCard(Qt::AlignHCenter);
  card->setObjectName(QStringLiteral("linkSentCard"));
  auto* content = new QWidget;
  auto* layout = column(content, 9);

  auto* top = new QWidget;
  auto* topLayout = column(top, 4);
  topLayout->addWidget(iconLabel(), 0, Qt::AlignHCenter);
  TextBlock* title = OnboardingText::cardTitle(QStringLiteral("Check your inbox"));
  title->setLineLimit(1);
  title->setObjectName(QStringLiteral("title"));
  topLayout->addWidget(title);
  // A stock label is used here because the address is bold inside its sentence. Its colour is set
  // in applyColours, not at paint time like that of the text blocks.
  sentText_ = new QLabel;
  sentText_->setObjectName(QStringLiteral("sentText"));
  sentText_->setFont(uiFont(13));
  // Stated outright and not left to detection, because richText always escapes: "&amp;" has to
  // show as "&" even in a sentence without tags.
  sentText_->setTextFormat(Qt::RichText);
  sentText_->setWordWrap(true);
  sentText_->setAlignment(Qt::AlignHCenter);
  topLayout->addWidget(sentText_);
  layout->addWidget(top);

  openMail_ = new AuthButton(AuthButtonKind::secondary, QStringLiteral("Open Mail"));
  openMail_->setObjectName(QStringLiteral("openMail"));
  layout->addWidget(openMail_);

  auto* paste = new QWidget;
  auto* pasteLayout = column(paste, 6);
  TextBlock* pasteLine =
      line(QStringLiteral("Link didn't open the app?"), kSmallLine, Theme::signIn::tertiaryText);
  pasteLine->setAccessibleName(QString());  // the field's name says it
  pasteLayout->addWidget(pasteLine);
  linkField_ = new AuthField(QStringLiteral("Link didn't open the app? Paste it here."),
                             QStringLiteral("Paste it here"));
  linkField_->setObjectName(QStringLiteral("linkField"));
  pasteLayout->addWidget(linkField_);
  layout->addWidget(paste);

  auto* resend = new QWidget;
  auto* resendLayout = column(resend, 4);
  auto* row = new QWidget;
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(4);
  rowLayout->addWidget(line(QStringLiteral("Didn't get it?"), kSmallLine, Theme::signIn::tertiaryText), 0,
                       Qt::AlignVCenter);
  sendAgain_ = new AuthButton(AuthButtonKind::link, QStringLiteral("Send again"));
  sendAgain_->setObjectName(QStringLiteral("sendAgain"));
  rowLayout->addWidget(sendAgain_, 0, Qt::AlignVCenter);
  resendLayout->addWidget(row, 0, Qt::AlignHCenter);
  auto* different = new AuthButton(AuthButtonKind::link, QStringLiteral("Use a different email"));
  different->setObjectName(QStringLiteral("differentEmail"));
  resendLayout->addWidget(different, 0, Qt::AlignHCenter);
  layout->addWidget(resend);
  card->setContent(content);

  // Keeps the model's copy of the link current with each edit, which is why openPastedLink can be
  // dispatched without passing the text.
  connect(linkField_, &AuthField::textChanged, this, [this](const QString& text) {
    if (model_) model_->setLinkField(text.toStdString());
  });
  // Return here opens the pasted link; the card has no default action of its own.
  connect(linkField_->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { dispatch(Action::openPastedLink); });
  connect(openMail_, &QPushButton::clicked, this, [this] { dispatch(Action::openMail); });
  connect(sendAgain_, &QPushButton::clicked, this, [this] { dispatch(Action::sendAgain); });
  connect(different, &QPushButton::clicked, this, [this] { dispatch(Action::useDifferentEmail); });
  return card;
}

// A plain widget and not a card, so redraw never passes it to refit. Its account line and note are
// members because redraw fills them and aligns them differently from the rest.
QWidget* SignInForm::makeSignedInBlock() {
  auto* block = new QWidget;
  block->setObjectName(QStringLiteral("signedIn"));
  auto* layout = column(block, 6);
  layout->addWidget(new StatusPill(QStringLiteral("Signed in"), SettingsPillTone::good));
  accountLine_ = new TextBlock;
  accountLine_->setObjectName(QStringLiteral("accountLine"));
  accountLine_->setFont(uiFont(13));
  layout->addWidget(accountLine_);
  note_ = line({}, kFootnote, Theme::signIn::secondaryText, Qt::AlignLeft, 0);
  note_->setObjectName(QStringLiteral("note"));
  layout->addWidget(note_);
  signOut_ = new QPushButton(QStringLiteral("Sign out"));
  signOut_->setObjectName(QStringLiteral("signOut"));
  layout->addWidget(signOut_);
  connect(signOut_, &QPushButton::clicked, this, [this] { dispatch(Action::signOut); });
  return block;
}

// ---- Drawing ----

void SignInForm::redraw() {
  // Without a model, the widgets keep what was last drawn.
  if (!model_) return;
  // The model supplies the first set of inputs; the lines below add what only the form knows.
  // buildSignInFormState then decides what to show, so rules about visibility belong there and not
  // among the setters further down.
  SignInFormInputs inputs = SignInFormInputs::of(*model_);
  inputs.relayConfigured = options_.relayConfigured.value_or(true);
  inputs.hasMailApp = mailURL_.has_value();
  inputs.showsSignOut = options_.showsSignOut;
  inputs.showsModeSwitch = options_.showsModeSwitch;
  state_ = buildSignInFormState(inputs);
  // Refers to the stored state, which the next redraw overwrites. Every block is updated on each
  // pass, hidden ones included, so a card that appears later holds no old text.
  const SignInFormState& s = state_;
  const Qt::Alignment along = s.leading ? Qt::AlignLeft : Qt::AlignHCenter;

  checking_->setVisible(s.content == Content::checking);
  if (s.checking) checking_->setDisplay(*s.checking);

  signedIn_->setVisible(s.content == Content::signedIn);
  accountLine_->setVisible(s.accountLine.has_value());
  // An absent line is both hidden and emptied, so nothing from an earlier account stays in the
  // label. The other optional texts follow the same pattern.
  accountLine_->setText(qs(s.accountLine.value_or("")));
  note_->setVisible(s.note.has_value());
  note_->setText(qs(s.note.value_or("")));
  signOut_->setVisible(s.showsSignOut);
  auto* signedInLayout = static_cast<QVBoxLayout*>(signedIn_->layout());
  // Wrapping lines take the full width and align their text; the rest sit at their own size.
  for (int i = 0; i < signedInLayout->count(); ++i) {
    QLayoutItem* item = signedInLayout->itemAt(i);
    const bool wraps = item->widget() == note_ || item->widget() == accountLine_;
    // An empty alignment lets an item fill the full width, while left or centre shrinks it to its
    // own size. So the note spans the block and aligns its text inside, and the pill is moved as a
    // whole.
    item->setAlignment(wraps ? Qt::Alignment() : along);
  }
  accountLine_->setAlignment(along);
  note_->setAlignment(along);

  signedOutCard_->setVisible(s.content == Content::signedOut);
  signedOutTitle_->setText(qs(s.title));
  signedOutSubtitle_->setText(qs(s.subtitle));
  emailBlock_->setVisible(s.showsEmailBlock);
  nameBlock_->setVisible(s.showsNameBlock);
  primary_->setEnabled(s.primaryEnabled);
  // While the request runs a spinner stands in for the title; the accessible name stays.
  primary_->setText(s.primaryShowsSpinner ? QString() : kPrimaryTitle);
  primarySpinner_->setVisible(s.primaryShowsSpinner);
  divider_->setVisible(s.showsDivider);
  // Shown when at least one provider is offered; otherwise the empty row would still take a gap in
  // the column.
  providers_->setVisible(s.showsGoogle || s.showsApple);
  google_->setVisible(s.showsGoogle);
  apple_->setVisible(s.showsApple);
  modeSwitch_->setVisible(s.modeSwitch.has_value());
  modeSwitch_->setText(qs(s.modeSwitch.value_or("")));

  unavailableCard_->setVisible(s.content == Content::unavailable);
  unavailableTitle_->setText(qs(s.title));
  unavailableSubtitle_->setText(qs(s.subtitle));

  waitingCard_->setVisible(s.content == Content::waiting);
  waitingNote_->setVisible(s.waitingNote.has_value());
  waitingNote_->setText(qs(s.waitingNote.value_or("")));

  linkSentCard_->setVisible(s.content == Content::linkSent);
  sentText_->setText(richText(s.sentText));
  // The mail lookup may finish after this card has appeared. Its callback calls redraw, and the
  // button can then show up.
  openMail_->setVisible(s.showsOpenMail);
  sendAgain_->setEnabled(s.sendAgainEnabled);

  // Fields follow the model without disturbing the caret of what the user is typing.
  const auto sync = [](AuthField* field, const std::string& value) {
    const QString text = qs(value);
    // setText would emit textChanged and move the caret to the end, so it is called only when the
    // model really differs, for instance after the model has cleared a field.
    if (field->text() != text) field->setText(text);
  };
  sync(nameField_, model_->nameField());
  sync(emailField_, model_->emailField());
  sync(linkField_, model_->linkField());

  error_->setVisible(s.error.has_value());
  error_->setText(qs(s.error.value_or("")));
  error_->setAlignment(along);
  error_->setColour(s.errorTone == SignInFormState::Tone::secondary ? Theme::signIn::secondaryText
                                                                    : Theme::signIn::error);

  // The alignment depends on the state, so it is set again for every block. The stretch at the end
  // is an item without a widget, hence the null check.
  for (int i = 0; i < column_->count(); ++i) {
    QWidget* w = column_->itemAt(i)->widget();
    if (w) column_->setAlignment(w, along);
  }
  // Comes last, because a card is measured from the texts, visibility and alignment set above.
  // isHidden reports what setVisible asked for, so the chosen card is fitted even while the form
  // itself is not on screen yet.
  for (AuthCard* card : {signedOutCard_, unavailableCard_, waitingCard_, linkSentCard_}) {
    if (!card->isHidden()) refit(card);
  }
}

// The single route from buttons and the Return key to the model. The switch has no default, so a
// compiler that warns about unhandled enum values can point out a newly added action.
void SignInForm::dispatch(SignInFormAction action) {
  if (!model_) return;
  switch (action) {
    // Sending again is the same request as the first, made from the address that the model still
    // holds.
    case Action::sendEmailLink:
    case Action::sendAgain:
      model_->sendEmailLink();
      break;
    case Action::continueWithGoogle:
      model_->signInInBrowser(SignInMethod::google);
      break;
    case Action::continueWithApple:
      model_->signInInBrowser(SignInMethod::apple);
      break;
    case Action::toggleMode:
      model_->toggleMode();
      break;
    case Action::cancelBrowserSignIn:
      model_->cancelBrowserSignIn();
      break;
    case Action::openMail:
      // The one action handled without the model. Both parts are tested, since the lookup may have
      // found nothing and the open function may be empty.
      if (mailURL_ && options_.mailApp.open) options_.mailApp.open(*mailURL_);
      break;
    case Action::openPastedLink:
      model_->openPastedLink();
      break;
    case Action::useDifferentEmail:
      model_->useDifferentEmail();
      break;
    case Action::signOut:
      model_->signOut();
      break;
  }
}

}  // namespace tarvo
