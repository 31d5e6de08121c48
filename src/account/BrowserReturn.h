#pragma once
// The end of a browser sign-in: the URL the relay's pages returned with becomes a sign-in outcome.
// The tokens it carries are adopted through the session manager (blocking: call it off the GUI
// thread). Never fails: every failure is one user sentence inside the result.
#include <optional>
#include <string>
#include <string_view>

#include "core/SignInCallback.h"

namespace tarvo {

class SessionManager;

// Not a sign-in return, or one carrying a code (the browser never completes those): ignored.
SignInReturnResult handleBrowserReturn(std::string_view url, SessionManager& sessions,
                                       const std::optional<std::string>& expectedScheme);

}  // namespace tarvo
