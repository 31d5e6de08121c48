#pragma once
// What the sign-in form shows for one state of its model, decided without widgets: which block
// is on screen, its texts, which controls exist and whether they are enabled, the error line's
// tone and what Return does.
#include <optional>
#include <string>
#include <vector>

#include "account/SignInMessages.h"
#include "core/RelayError.h"
#include "ui/shared/indicators/CheckingDisplay.h"
#include "ui/signin/SignInModel.h"

namespace tarvo {

enum class SignInFormAction {
  sendEmailLink,
  continueWithGoogle,
  continueWithApple,
  toggleMode,
  cancelBrowserSignIn,
  openMail,
  openPastedLink,
  sendAgain,
  useDifferentEmail,
  signOut,
};

struct SignInFormInputs {
  SignInModel::Mode mode = SignInModel::Mode::signIn;
  SignInModel::Phase phase;
  std::optional<CheckingDisplay> checking;
  std::string emailField;
  bool isWorking = false;
  std::optional<std::string> errorMessage;
  std::optional<std::string> unconfirmedNote;
  std::optional<std::vector<SignInMethod>> methods;
  std::optional<SignInMethod> waitingFor;
  bool returnRefused = false;
  bool relayConfigured = true;
  bool hasMailApp = false;
  bool showsSignOut = false;
  bool showsModeSwitch = false;

  static SignInFormInputs of(const SignInModel& model);
};

struct SignInFormState {
  enum class Content { checking, signedIn, linkSent, unavailable, waiting, signedOut };
  enum class Tone { secondary, error };

  Content content = Content::checking;
  bool leading = false;  // the column, the signed-in block and the error line: leading, else centred

  std::optional<CheckingDisplay> checking;

  // Card header (signed-out and unavailable cards); the link-sent card's title.
  std::string title;
  std::string subtitle;

  // Signed-out card.
  bool showsEmailBlock = false;
  bool showsNameBlock = false;
  bool primaryEnabled = false;
  bool primaryShowsSpinner = false;
  bool showsDivider = false;
  bool showsGoogle = false;
  bool showsApple = false;
  std::optional<std::string> modeSwitch;

  // Waiting card: why it still waits after the browser came back.
  std::optional<std::string> waitingNote;

  // Link-sent card.
  AttributedText sentText;
  bool showsOpenMail = false;
  bool sendAgainEnabled = false;

  // Signed-in block.
  std::optional<std::string> accountLine;
  std::optional<std::string> note;
  bool showsSignOut = false;

  std::optional<std::string> error;
  Tone errorTone = Tone::error;

  // Every action a control of the shown content offers, and the one Return runs (the card's default
  // action), if any.
  std::vector<SignInFormAction> actions;
  std::optional<SignInFormAction> returnAction;

  friend bool operator==(const SignInFormState&, const SignInFormState&) = default;
};

SignInFormState buildSignInFormState(const SignInFormInputs& inputs);

}  // namespace tarvo
