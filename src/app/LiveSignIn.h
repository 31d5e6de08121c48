#pragma once
// The sign-in screens' environment on this desktop: the shared session actor, the default browser
// for Google and Apple, the mailto handler for "Open Mail" and the status menu's account line.
#include "ui/signin/SignInEnvironment.h"

namespace tarvo {

class AccountMirror;
class SessionManager;

// `statusMenuAccount`: the status menu's account line; it outlives every sign-in screen.
SignInEnvironment liveSignInEnvironment(std::shared_ptr<SessionManager> sessions,
                                        AccountMirror& statusMenuAccount);

}  // namespace tarvo
