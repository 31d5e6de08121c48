#include "ui/signin/SignInForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include "relay/RelayTransport.h"
#include "support/MainExecutor.h"
#include "ui/shared/AppIcon.h"
#include "ui/shared/AppearanceFollower.h"
#include "ui/shared/AuthButton.h"
#include "ui/shared/AuthCard.h"
#include "ui/shared/AuthDivider.h"
#include "ui/shared/AuthField.h"
#include "ui/shared/AuthStyles.h"
#include "ui/shared/Fonts.h"
#include "ui/shared/Palette.h"
#include "ui/signin/SignInModel.h"

namespace tarvo {
namespace {

using Action = SignInFormAction;
using Content = SignInFormState::Content;

constexpr double kFootnote = 10;
constexpr double kSmallLine = 11.5;
constexpr int kIconSize = 56;
constexpr int kErrorMaxWidth = 380;
constexpr int kCancelMaxWidth = 160;
const QString kPrimaryTitle = QStringLiteral("Email me a sign-in link");

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

QString richText(const AttributedText& runs) {
  QString html;
  for (const TextRun& run : runs) {
    const QString escaped = qs(run.text).toHtmlEscaped();
    html += run.strong ? QStringLiteral("<b>%1</b>").arg(escaped) : escaped;
  }
  return html;
}

QVBoxLayout* column(QWidget* owner, int spacing) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

QLabel* iconLabel() {
  auto* icon = new QLabel;
  icon->setObjectName(QStringLiteral("icon"));
  icon->setFixedSize(kIconSize, kIconSize);
  icon->setPixmap(appIcon().pixmap(QSize(kIconSize, kIconSize)));
  icon->setAccessibleName(QString());
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  return icon;
}

// The "Signed in" pill: the text in the tone's colour on a rounded fill of that colour at 12 %.
class SignedInPill final : public QWidget {
 public:
  SignedInPill() {
    setObjectName(QStringLiteral("pill"));
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followAppearance(this);
  }
  static QString text() { return QStringLiteral("Signed in"); }
  QSize sizeHint() const override {
    const QFontMetrics metrics(uiFont(kSmallLine, QFont::Medium));
    return {metrics.horizontalAdvance(text()) + 18, metrics.height() + 6};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tone = resolve(Palette::good(), currentAppearance());
    QColor fill = tone;
    fill.setAlphaF(0.12f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 11, 11);
    p.setPen(tone);
    p.setFont(uiFont(kSmallLine, QFont::Medium));
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

// Stands where a small spinner will turn; blank until the shared spinner is wired in.
QWidget* spinnerSpace(const char* name) {
  auto* space = new QWidget;
  space->setObjectName(QString::fromLatin1(name));
  space->setFixedSize(16, 16);
  space->setAccessibleName(QStringLiteral("In progress"));
  return space;
}

}  // namespace

SignInForm::SignInForm(SignInModel& model, Options options, QWidget* parent)
    : QWidget(parent), model_(&model), options_(std::move(options)) {
  if (!options_.relayConfigured) options_.relayConfigured = relayBaseURL().has_value();

  column_ = column(this, 4);
  // Every card is this wide; the signed-in lines and the error line get the same room.
  setMinimumWidth(AuthMetrics::cardWidth);

  checking_ = new QWidget;
  checking_->setObjectName(QStringLiteral("checking"));
  auto* checkingColumn = column(checking_, 0);
  checkingText_ = makeLabel({}, kFootnote, Palette::secondaryText());
  checkingText_->setObjectName(QStringLiteral("checkingText"));
  checkingText_->setWordWrap(false);  // one short line
  checkingSpinner_ = spinnerSpace("spinner");
  checkingColumn->addWidget(checkingText_, 0, Qt::AlignHCenter);
  checkingColumn->addWidget(checkingSpinner_, 0, Qt::AlignHCenter);

  signedIn_ = makeSignedInBlock();
  signedOutCard_ = makeSignedOutCard();
  unavailableCard_ = makeUnavailableCard();
  waitingCard_ = makeWaitingCard();
  linkSentCard_ = makeLinkSentCard();

  error_ = new QLabel;
  error_->setObjectName(QStringLiteral("error"));
  error_->setFont(uiFont(kFootnote));
  error_->setWordWrap(true);
  error_->setMaximumWidth(kErrorMaxWidth);

  for (QWidget* block : std::initializer_list<QWidget*>{
           checking_, signedIn_, signedOutCard_, unavailableCard_, waitingCard_, linkSentCard_, error_}) {
    column_->addWidget(block);
  }
  column_->addStretch(1);

  followAppearance(this, [this] { applyColours(); });
  connect(&model, &SignInModel::changed, this, [this] { redraw(); });
  redraw();

  // The mail application is looked up once, off the GUI thread; the button appears when it is known.
  if (options_.mailApp.handlerURL) {
    QPointer<SignInForm> guard(this);
    MainExecutor* main = &model.mainExecutor();
    model.runInBackground()([lookup = options_.mailApp.handlerURL, main, guard] {
      std::optional<MailApplication> found = lookup();
      main->post([guard, found = std::move(found)] {
        if (!guard) return;
        guard->mailURL_ = found;
        guard->redraw();
      });
    });
  }
}

void SignInForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous() && model_) model_->load();
}

// ---- Building ----

QLabel* SignInForm::makeLabel(const QString& text, double points, const AppearanceColor& colour,
                              Qt::Alignment alignment) {
  auto* label = new QLabel(text);
  label->setFont(uiFont(points));
  label->setWordWrap(true);
  label->setAlignment(alignment);
  tint(label, colour);
  return label;
}

void SignInForm::tint(QLabel* label, const AppearanceColor& colour) {
  tints_.push_back({label, &colour});
}

void SignInForm::applyColours() {
  const Appearance appearance = currentAppearance();
  for (const Tint& t : tints_) {
    if (!t.label) continue;
    QPalette palette = t.label->palette();
    palette.setColor(QPalette::WindowText, resolve(*t.colour, appearance));
    t.label->setPalette(palette);
  }
  QPalette palette = error_->palette();
  const bool muted = state_.errorTone == SignInFormState::Tone::secondary;
  palette.setColor(QPalette::WindowText,
                   resolve(muted ? Palette::secondaryText() : Palette::error(), appearance));
  error_->setPalette(palette);
}

QWidget* SignInForm::makeHeader(QLabel*& title, QLabel*& subtitle) {
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("header"));
  auto* layout = column(header, 4);
  layout->addWidget(iconLabel(), 0, Qt::AlignHCenter);
  title = new QLabel;
  title->setObjectName(QStringLiteral("title"));
  title->setFont(uiFont(20, QFont::DemiBold));
  title->setAlignment(Qt::AlignHCenter);
  title->setWordWrap(true);
  tint(title, SystemPalette::label());
  layout->addWidget(title);
  subtitle = makeLabel({}, 13, Palette::secondaryText());
  subtitle->setObjectName(QStringLiteral("subtitle"));
  layout->addWidget(subtitle);
  return header;
}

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
  QLabel* caption = makeLabel(QStringLiteral("First name"), 12, Palette::secondaryText(), Qt::AlignLeft);
  nameLayout->addWidget(caption);
  nameField_ = new AuthField(QStringLiteral("First name"), QString());
  nameField_->setObjectName(QStringLiteral("nameField"));
  nameField_->lineEdit()->setAccessibleDescription(hint);
  nameLayout->addWidget(nameField_);
  nameLayout->addWidget(makeLabel(hint, kSmallLine, Palette::secondaryText(), Qt::AlignLeft));
  emailLayout->addWidget(nameBlock_);

  emailField_ = new AuthField(QStringLiteral("Email address"), QStringLiteral("you@example.com"));
  emailField_->setObjectName(QStringLiteral("emailField"));
  emailLayout->addWidget(emailField_);
  primary_ = new AuthButton(AuthButtonKind::primary, kPrimaryTitle);
  primary_->setObjectName(QStringLiteral("primary"));
  primary_->setAccessibleName(kPrimaryTitle);
  emailLayout->addWidget(primary_);
  layout->addWidget(emailBlock_);

  divider_ = new AuthDivider(QStringLiteral("or"));
  divider_->setObjectName(QStringLiteral("divider"));
  layout->addWidget(divider_);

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

  QLabel* footer = makeLabel(QStringLiteral("We keep your email and name. Captures are not stored."),
                             kSmallLine, Palette::tertiaryText());
  footer->setObjectName(QStringLiteral("footer"));
  layout->addWidget(footer);

  modeSwitch_ = new AuthButton(AuthButtonKind::link, QString());
  modeSwitch_->setObjectName(QStringLiteral("modeSwitch"));
  layout->addWidget(modeSwitch_, 0, Qt::AlignHCenter);
  card->setContent(content);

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

  // The card's default action: Return (in a field or anywhere in the window) presses the primary
  // button while it is enabled. Live only while the card is shown.
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* shortcut = new QShortcut(QKeySequence(key), card);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
      if (state_.returnAction && primary_->isVisible() && primary_->isEnabled()) primary_->click();
    });
  }
  return card;
}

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
  auto* row = new QWidget;
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(8);
  rowLayout->addWidget(spinnerSpace("waitingSpinner"));
  auto* text = new QLabel(QStringLiteral("Continue in your browser"));
  text->setObjectName(QStringLiteral("waitingText"));
  text->setFont(uiFont(14, QFont::DemiBold));
  tint(text, SystemPalette::label());
  rowLayout->addWidget(text);
  layout->addWidget(row, 0, Qt::AlignHCenter);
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
  auto* title = new QLabel(QStringLiteral("Check your inbox"));
  title->setObjectName(QStringLiteral("title"));
  title->setFont(uiFont(20, QFont::DemiBold));
  title->setAlignment(Qt::AlignHCenter);
  tint(title, SystemPalette::label());
  topLayout->addWidget(title);
  sentText_ = makeLabel({}, 13, Palette::secondaryText());
  sentText_->setObjectName(QStringLiteral("sentText"));
  sentText_->setTextFormat(Qt::RichText);
  topLayout->addWidget(sentText_);
  layout->addWidget(top);

  openMail_ = new AuthButton(AuthButtonKind::secondary, QStringLiteral("Open Mail"));
  openMail_->setObjectName(QStringLiteral("openMail"));
  layout->addWidget(openMail_);

  auto* paste = new QWidget;
  auto* pasteLayout = column(paste, 6);
  pasteLayout->addWidget(
      makeLabel(QStringLiteral("Link didn't open the app?"), kSmallLine, Palette::tertiaryText()));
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
  QLabel* didntGet = makeLabel(QStringLiteral("Didn't get it?"), kSmallLine, Palette::tertiaryText());
  didntGet->setWordWrap(false);
  rowLayout->addWidget(didntGet);
  sendAgain_ = new AuthButton(AuthButtonKind::link, QStringLiteral("Send again"));
  sendAgain_->setObjectName(QStringLiteral("sendAgain"));
  rowLayout->addWidget(sendAgain_);
  resendLayout->addWidget(row, 0, Qt::AlignHCenter);
  auto* different = new AuthButton(AuthButtonKind::link, QStringLiteral("Use a different email"));
  different->setObjectName(QStringLiteral("differentEmail"));
  resendLayout->addWidget(different, 0, Qt::AlignHCenter);
  layout->addWidget(resend);
  card->setContent(content);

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

QWidget* SignInForm::makeSignedInBlock() {
  auto* block = new QWidget;
  block->setObjectName(QStringLiteral("signedIn"));
  auto* layout = column(block, 6);
  layout->addWidget(new SignedInPill);
  accountLine_ = new QLabel;
  accountLine_->setObjectName(QStringLiteral("accountLine"));
  accountLine_->setFont(uiFont(13));
  tint(accountLine_, SystemPalette::label());
  layout->addWidget(accountLine_);
  note_ = makeLabel({}, kFootnote, Palette::secondaryText(), Qt::AlignLeft);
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
  if (!model_) return;
  SignInFormInputs inputs = SignInFormInputs::of(*model_);
  inputs.relayConfigured = options_.relayConfigured.value_or(true);
  inputs.hasMailApp = mailURL_.has_value();
  inputs.showsSignOut = options_.showsSignOut;
  inputs.showsModeSwitch = options_.showsModeSwitch;
  state_ = buildSignInFormState(inputs);
  const SignInFormState& s = state_;
  const Qt::Alignment along = s.leading ? Qt::AlignLeft : Qt::AlignHCenter;

  checking_->setVisible(s.content == Content::checking);
  const bool checkingText = s.checking && s.checking->kind == CheckingDisplay::Kind::text;
  checkingText_->setVisible(checkingText);
  checkingText_->setText(checkingText ? qs(s.checking->text) : QString());
  checkingSpinner_->setVisible(!checkingText);

  signedIn_->setVisible(s.content == Content::signedIn);
  accountLine_->setVisible(s.accountLine.has_value());
  accountLine_->setText(qs(s.accountLine.value_or("")));
  note_->setVisible(s.note.has_value());
  note_->setText(qs(s.note.value_or("")));
  signOut_->setVisible(s.showsSignOut);
  auto* signedInLayout = static_cast<QVBoxLayout*>(signedIn_->layout());
  // Wrapping lines take the full width and align their text; the rest sit at their own size.
  for (int i = 0; i < signedInLayout->count(); ++i) {
    QLayoutItem* item = signedInLayout->itemAt(i);
    item->setAlignment(item->widget() == note_ ? Qt::Alignment() : along);
  }
  note_->setAlignment(along);

  signedOutCard_->setVisible(s.content == Content::signedOut);
  signedOutTitle_->setText(qs(s.title));
  signedOutSubtitle_->setText(qs(s.subtitle));
  emailBlock_->setVisible(s.showsEmailBlock);
  nameBlock_->setVisible(s.showsNameBlock);
  primary_->setEnabled(s.primaryEnabled);
  // Stands in for the small spinner while the request runs; the accessible name stays.
  primary_->setText(s.primaryShowsSpinner ? QStringLiteral("…") : kPrimaryTitle);
  divider_->setVisible(s.showsDivider);
  providers_->setVisible(s.showsGoogle || s.showsApple);
  google_->setVisible(s.showsGoogle);
  apple_->setVisible(s.showsApple);
  modeSwitch_->setVisible(s.modeSwitch.has_value());
  modeSwitch_->setText(qs(s.modeSwitch.value_or("")));
  modeSwitch_->setAccessibleName(modeSwitch_->text());

  unavailableCard_->setVisible(s.content == Content::unavailable);
  unavailableTitle_->setText(qs(s.title));
  unavailableSubtitle_->setText(qs(s.subtitle));

  waitingCard_->setVisible(s.content == Content::waiting);

  linkSentCard_->setVisible(s.content == Content::linkSent);
  sentText_->setText(richText(s.sentText));
  openMail_->setVisible(s.showsOpenMail);
  sendAgain_->setEnabled(s.sendAgainEnabled);

  // Fields follow the model without disturbing the caret of what the user is typing.
  const auto sync = [](AuthField* field, const std::string& value) {
    const QString text = qs(value);
    if (field->text() != text) field->setText(text);
  };
  sync(nameField_, model_->nameField());
  sync(emailField_, model_->emailField());
  sync(linkField_, model_->linkField());

  error_->setVisible(s.error.has_value());
  error_->setText(qs(s.error.value_or("")));
  error_->setAlignment(along);

  for (int i = 0; i < column_->count(); ++i) {
    QWidget* w = column_->itemAt(i)->widget();
    if (w && w != signedIn_ && w != error_) column_->setAlignment(w, along);
  }
  applyColours();
}

void SignInForm::dispatch(SignInFormAction action) {
  if (!model_) return;
  switch (action) {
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
