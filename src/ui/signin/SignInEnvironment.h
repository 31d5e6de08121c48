#pragma once
// What every sign-in screen takes from the composition root: the session actor, a browser runner
// per screen, the mail application and the status menu's account line. The onboarding sign-in
// step and the Settings account section each build their model and form from one of these.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/signin/MailApp.h"
#include "ui/signin/SignInModel.h"

namespace tarvo {

struct SignInEnvironment {
  std::shared_ptr<SessionManager> sessions;
  // A fresh browser runner for one screen; none: browser sign-in says it is not available.
  std::function<std::shared_ptr<WebAuthRunning>()> makeWebSignIn;
  // The scheme browser returns must carry; empty: none.
  std::function<std::optional<std::string>()> urlScheme;
  MailApp mailApp;
  std::function<void()> refreshAccountMirror;
  std::function<void()> showSignedOutInAccountMirror;

  SignInModel::Dependencies modelDependencies(SignInModel::Runtime runtime, SignInModel::Mode mode,
                                              double loadDeadline, bool showsStoredSessionFirst) const {
    return SignInModel::Dependencies{.runtime = runtime,
                                     .sessions = sessions,
                                     .webSignIn = makeWebSignIn ? makeWebSignIn() : nullptr,
                                     .mode = mode,
                                     .loadDeadline = loadDeadline,
                                     .showsStoredSessionFirst = showsStoredSessionFirst,
                                     .urlScheme = urlScheme,
                                     .refreshAccountMirror = refreshAccountMirror,
                                     .showSignedOutInAccountMirror = showSignedOutInAccountMirror};
  }
};

}  // namespace tarvo
