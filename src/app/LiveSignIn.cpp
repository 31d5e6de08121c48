#include "app/LiveSignIn.h"

#include "account/SessionManager.h"
#include "app/LiveWebAuth.h"
#include "app/StatusMenuLines.h"
#include "platform/mail/linux/XdgMailHandler.h"

namespace tarvo {

SignInEnvironment liveSignInEnvironment() {
  SignInEnvironment environment;
  environment.sessions = SessionManager::shared();
  environment.makeWebSignIn = [] { return std::shared_ptr<WebAuthRunning>(makeLiveWebAuth()); };
  environment.mailApp = MailApp::from(std::make_shared<XdgMailHandler>());
  environment.refreshAccountMirror = [] { AccountMirror::shared().refresh([] {}); };
  environment.showSignedOutInAccountMirror = [] {
    auto& mirror = AccountMirror::shared();
    ++mirror.generation;
    mirror.state = AccountState::signedOut();
  };
  return environment;
}

}  // namespace tarvo
