/*
 * Turns a snapshot of the sign-in model plus the host's options into a full description of what
 * the form shows, without touching a widget. SignInFormInputs::of copies the model's side, the
 * caller adds the host's fields, and buildSignInFormState decides from those inputs alone. The
 * phase is settled first; only the signed-out phase goes on through the checks for the relay, a
 * pending browser sign-in and the offered methods, and the order of those checks sets which card
 * wins.
 */
#include "ui/signin/SignInFormState.h"

#include <algorithm>

namespace tarvo {
namespace {

using Content = SignInFormState::Content;
using Action = SignInFormAction;

constexpr std::string_view kRefusedReturn =
    "The browser came back from a sign-in that didn't start here, so this one is still waiting.";

bool offers(const std::vector<SignInMethod>& methods, SignInMethod method) {
  return std::find(methods.begin(), methods.end(), method) != methods.end();
}

std::string titleFor(SignInModel::Mode mode) {
  return mode == SignInModel::Mode::signIn ? "Sign in to Tarvo AI" : "Create your account";
}

}  // namespace

// relayConfigured, hasMailApp, showsSignOut and showsModeSwitch do not come from the model, so
// they keep their defaults here and the caller must set them afterwards.
SignInFormInputs SignInFormInputs::of(const SignInModel& model) {
  SignInFormInputs in;
  in.mode = model.mode();
  in.phase = model.phase();
  in.checking = model.checkingDisplay();
  in.emailField = model.emailField();
  in.isWorking = model.isWorking();
  in.errorMessage = model.errorMessage();
  in.unconfirmedNote = model.unconfirmedNote();
  in.methods = model.methods();
  in.waitingFor = model.waitingFor();
  in.returnRefused = model.returnRefused();
  return in;
}

SignInFormState buildSignInFormState(const SignInFormInputs& in) {
  SignInFormState s;
  s.leading = in.showsSignOut;
  // Filled in before the switch so that the early returns below carry the error too.
  if (in.errorMessage) {
    s.error = in.errorMessage;
    // The match is on the exact text: if the cancel message is reworded where it is produced, the
    // muted line turns into an error-toned one.
    s.errorTone = *in.errorMessage == "Sign-in was cancelled." ? SignInFormState::Tone::secondary
                                                               : SignInFormState::Tone::error;
  }

  switch (in.phase.kind) {
    case SignInModel::Phase::Kind::checking:
      s.content = Content::checking;
      s.checking = in.checking;
      return s;
    case SignInModel::Phase::Kind::signedIn:
      s.content = Content::signedIn;
      s.accountLine = SignInModel::accountLine(in.phase.account.name, in.phase.account.email);
      s.note = in.unconfirmedNote;
      s.showsSignOut = in.showsSignOut;
      if (s.showsSignOut) s.actions = {Action::signOut};
      return s;
    case SignInModel::Phase::Kind::linkSent:
      s.content = Content::linkSent;
      s.title = "Check your inbox";
      s.sentText = magicLinkSentText(in.phase.email);
      s.showsOpenMail = in.hasMailApp;
      s.sendAgainEnabled = !in.isWorking;
      if (s.showsOpenMail) s.actions.push_back(Action::openMail);
      s.actions.insert(s.actions.end(),
                       {Action::openPastedLink, Action::sendAgain, Action::useDifferentEmail});
      return s;
    case SignInModel::Phase::Kind::signedOut:
      break;
  }

  s.title = titleFor(in.mode);
  if (!in.relayConfigured) {
    s.content = Content::unavailable;
    s.subtitle = "Sign-in isn't available in this build yet.";
    return s;
  }
  // Tested before the methods, so a pending browser sign-in keeps its cancel button even when the
  // method list is empty.
  if (in.waitingFor) {
    s.content = Content::waiting;
    if (in.returnRefused) s.waitingNote = std::string(kRefusedReturn);
    s.actions = {Action::cancelBrowserSignIn};
    return s;
  }
  // A list not fetched yet counts as e-mail only, while a fetched but empty list stays empty and
  // ends in the unavailable card.
  const std::vector<SignInMethod> offered =
      in.methods.value_or(std::vector<SignInMethod>{SignInMethod::email});
  if (offered.empty()) {
    s.content = Content::unavailable;
    s.subtitle = "Sign-in isn't available right now.";
    return s;
  }

  s.content = Content::signedOut;
  s.showsEmailBlock = offers(offered, SignInMethod::email);
  s.showsGoogle = offers(offered, SignInMethod::google);
  s.showsApple = offers(offered, SignInMethod::apple);
  const bool others = s.showsGoogle || s.showsApple;
  s.subtitle = s.showsEmailBlock ? "Free. No card, nothing to enter. We'll email you a link."
                                 : "Free. No card, nothing to enter.";
  s.showsDivider = s.showsEmailBlock && others;
  if (s.showsEmailBlock) {
    s.showsNameBlock = in.mode == SignInModel::Mode::create;
    // An '@' anywhere is enough: "ann" keeps the button off, "ann@x" turns it on until a request
    // starts.
    s.primaryEnabled = in.emailField.find('@') != std::string::npos && !in.isWorking;
    s.primaryShowsSpinner = in.isWorking;
    s.actions.push_back(Action::sendEmailLink);
    s.returnAction = Action::sendEmailLink;
  }
  if (s.showsGoogle) s.actions.push_back(Action::continueWithGoogle);
  if (s.showsApple) s.actions.push_back(Action::continueWithApple);
  if (in.showsModeSwitch) {
    s.modeSwitch = in.mode == SignInModel::Mode::signIn ? "New here? Create an account"
                                                        : "Already have an account? Sign in";
    s.actions.push_back(Action::toggleMode);
  }
  return s;
}

}  // namespace tarvo
