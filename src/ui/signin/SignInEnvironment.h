#pragma once
// What every sign-in screen takes from the composition root: the session actor, a browser runner
// per screen, the mail application and the status menu's account line. The onboarding sign-in
// step and the Settings account section each build their model and form from one of these.
#include <functional>
#include <memory>

#include "ui/signin/MailApp.h"
#include "ui/signin/SignInModel.h"

namespace tarvo {

struct SignInEnvironment {
  std::shared_ptr<SessionManager> sessions;
  // A fresh browser runner for one screen; none: browser sign-in says it is not available.
  std::function<std::shared_ptr<WebAuthRunning>()> makeWebSignIn;
  MailApp mailApp;
  std::function<void()> refreshAccountMirror;
  std::function<void()> showSignedOutInAccountMirror;

  SignInModel::Dependencies modelDependencies(SignInModel::Mode mode, double loadDeadline,
                                              bool showsStoredSessionFirst) const {
    SignInModel::Dependencies d;
    d.sessions = sessions;
    d.webSignIn = makeWebSignIn ? makeWebSignIn() : nullptr;
    d.mode = mode;
    d.loadDeadline = loadDeadline;
    d.showsStoredSessionFirst = showsStoredSessionFirst;
    d.refreshAccountMirror = refreshAccountMirror;
    d.showSignedOutInAccountMirror = showSignedOutInAccountMirror;
    return d;
  }
};

}  // namespace tarvo
