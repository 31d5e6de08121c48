#pragma once
// The sign-in form: draws one SignInModel (checking, signed out, waiting for the browser, link
// sent, signed in) and sends every control to one model action. It keeps no state of its own
// beyond the mail application it looked up once. Blocks carry objectNames: "checking",
// "signedIn", "signedOutCard", "unavailableCard", "waitingCard", "linkSentCard", "error", and
// inside them the controls and lines ("emailField", "primary", "google", "waitingNote", "openMail",
// "signOut", ...); the icon
// of the signed-out and unavailable cards' header is "accountIcon".
#include <QPointer>
#include <QWidget>
#include <optional>

#include "ui/signin/MailApp.h"
#include "ui/signin/SignInFormState.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tarvo {

class AuthButton;
class AuthCard;
class AuthField;
class OnboardingChecking;
class SignInModel;
class Spinner;
class TextBlock;

class SignInForm final : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    bool showsSignOut = false;     // the "Sign out" button; also leading (true) or centred alignment
    bool showsModeSwitch = false;  // the create-account / sign-in link
    MailApp mailApp;
    // Whether a relay base URL is configured; read from the bundle when none.
    std::optional<bool> relayConfigured;
    // Whether showing the form starts the model's load; a host that may keep the form hidden at
    // first starts it itself.
    bool loadsWhenShown = true;
  };

  SignInForm(SignInModel& model, Options options, QWidget* parent = nullptr);

  const SignInFormState& state() const { return state_; }
  // What a control does; public so hosts and tests can drive the form without pixels.
  void dispatch(SignInFormAction action);
  // Puts the keyboard focus in the e-mail field; false when the form does not offer it now.
  bool focusEmailField();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* makeHeader(TextBlock*& title, TextBlock*& subtitle);
  AuthCard* makeSignedOutCard();
  AuthCard* makeUnavailableCard();
  AuthCard* makeWaitingCard();
  AuthCard* makeLinkSentCard();
  QWidget* makeSignedInBlock();
  void applyColours();
  void redraw();

  QPointer<SignInModel> model_;
  Options options_;
  std::optional<MailApplication> mailURL_;
  SignInFormState state_;

  QVBoxLayout* column_ = nullptr;
  OnboardingChecking* checking_ = nullptr;

  QWidget* signedIn_ = nullptr;
  TextBlock* accountLine_ = nullptr;
  TextBlock* note_ = nullptr;
  QPushButton* signOut_ = nullptr;

  AuthCard* signedOutCard_ = nullptr;
  TextBlock* signedOutTitle_ = nullptr;
  TextBlock* signedOutSubtitle_ = nullptr;
  QWidget* emailBlock_ = nullptr;
  QWidget* nameBlock_ = nullptr;
  AuthField* nameField_ = nullptr;
  AuthField* emailField_ = nullptr;
  AuthButton* primary_ = nullptr;
  Spinner* primarySpinner_ = nullptr;
  QWidget* divider_ = nullptr;
  QWidget* providers_ = nullptr;
  AuthButton* google_ = nullptr;
  AuthButton* apple_ = nullptr;
  AuthButton* modeSwitch_ = nullptr;

  AuthCard* unavailableCard_ = nullptr;
  TextBlock* unavailableTitle_ = nullptr;
  TextBlock* unavailableSubtitle_ = nullptr;

  AuthCard* waitingCard_ = nullptr;
  TextBlock* waitingNote_ = nullptr;

  AuthCard* linkSentCard_ = nullptr;
  QLabel* sentText_ = nullptr;  // a bold address inside the sentence
  AuthButton* openMail_ = nullptr;
  AuthField* linkField_ = nullptr;
  AuthButton* sendAgain_ = nullptr;

  TextBlock* error_ = nullptr;
};

}  // namespace tarvo
