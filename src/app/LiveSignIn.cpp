/*
 * Assembles what the sign-in screens need from the session manager, the browser sign-in and the
 * mail handler, with two callbacks that keep the status menu's account line in step.
 */
#include "app/LiveSignIn.h"

#include "account/SessionManager.h"
#include "app/LiveWebAuth.h"
#include "app/StatusMenuLines.h"
#include "platform/mail/linux/XdgMailHandler.h"
#include "relay/RelayTransport.h"

namespace tarvo {

SignInEnvironment liveSignInEnvironment(std::shared_ptr<SessionManager> sessions,
                                        AccountMirror& statusMenuAccount) {
  SignInEnvironment environment;
  environment.sessions = std::move(sessions);
  environment.makeWebSignIn = [] { return std::shared_ptr<WebAuthRunning>(makeLiveWebAuth()); };
  environment.urlScheme = [] { return appURLScheme(); };
  environment.mailApp = MailApp::from(std::make_shared<XdgMailHandler>());
  environment.refreshAccountMirror = [&statusMenuAccount] { statusMenuAccount.refresh([] {}); };
  // Shows the signed-out line at once by replacing the state here, without starting a refresh.
  environment.showSignedOutInAccountMirror = [&statusMenuAccount] {
    ++statusMenuAccount.generation;
    statusMenuAccount.state = AccountState::signedOut();
  };
  return environment;
}

}  // namespace tarvo
