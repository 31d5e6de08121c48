#pragma once
// The settings page's account block: a checking line while the stored sign-in is verified, the
// signed-in account with a "Signed in" pill, its note and error and "Sign out", or the sign-in
// form. The form is always there (its start-up loads the session once); while it is not wanted it
// is collapsed. Owns its own sign-in model. Found as "accountSection"; its parts as "checkingLine"
// ("accountSpinner", "checkingText"), "signedInLine" ("accountLine", "pill", "note", "error",
// "signOut") and "signInForm".
#include <memory>

#include <QWidget>

#include "ui/signin/SignInModel.h"

class QLabel;

namespace tarvo {

class CollapsibleBox;
class HomeButton;
class SignInForm;
class Spinner;
class StatusPill;
class TextBlock;
struct MailApp;

class AccountSection final : public QWidget {
  Q_OBJECT
 public:
  AccountSection(std::unique_ptr<SignInModel> model, const MailApp& mailApp, QWidget* parent = nullptr);

  SignInModel& model() const { return *model_; }
  SignInForm& form() const { return *form_; }
  // The keyboard focus goes to the form's e-mail field once the form offers it: now, or when the
  // account check ends signed out. An account found instead drops the request.
  void focusEmailField();

 private:
  void redraw();

  std::unique_ptr<SignInModel> model_;

  QWidget* checking_;
  Spinner* spinner_;
  TextBlock* checkingText_;
  QWidget* signedIn_;
  QLabel* accountLine_;
  StatusPill* pill_;
  TextBlock* note_;
  TextBlock* error_;
  HomeButton* signOut_;
  SignInForm* form_;
  CollapsibleBox* formBox_;
  bool wantsEmailFocus_ = false;
};

}  // namespace tarvo
