#pragma once
// The sign-in step: the sign-in form (create-account mode) with, over it while an account is being
// checked or once one is signed in, a spinner or a "You're signed in" card whose "Continue" moves
// on. While covered, the form is invisible, takes no input and is hidden from assistive
// technologies. Found as "signInCard"; the blocks over the form as "cardChecking" and
// "signedInCard" (inside it "accountLine", "pill" and "primary").
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "ui/shared/indicators/CheckingDisplay.h"
#include "ui/signin/MailApp.h"
#include "ui/signin/SignInModel.h"

class QGridLayout;

namespace tarvo {

class AuthButton;
class OnboardingChecking;
class OnboardingModel;
class SignInForm;
class TextBlock;

struct SignInCardState {
  enum class Overlay { none, checking, signedIn };
  Overlay overlay = Overlay::none;
  CheckingDisplay checking;                // checking
  std::optional<std::string> accountLine;  // signedIn
  bool formShown() const { return overlay == Overlay::none; }
  friend bool operator==(const SignInCardState&, const SignInCardState&) = default;

  static SignInCardState build(const SignInModel::Phase& phase,
                               const std::optional<CheckingDisplay>& checking);
};

class SignInCard final : public QWidget {
  Q_OBJECT
 public:
  using MakeSignIn = std::function<std::unique_ptr<SignInModel>()>;

  SignInCard(OnboardingModel& model, MakeSignIn makeSignIn, MailApp mailApp, QWidget* parent = nullptr);

  SignInModel* signIn() const { return signIn_.get(); }
  SignInForm* form() const { return form_; }
  const SignInCardState& state() const { return state_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void redraw();

  std::unique_ptr<SignInModel> signIn_;
  SignInCardState state_;
  bool loaded_ = false;
  SignInForm* form_ = nullptr;
  OnboardingChecking* checking_ = nullptr;
  QWidget* signedIn_ = nullptr;
  TextBlock* accountLine_ = nullptr;
};

}  // namespace tarvo
