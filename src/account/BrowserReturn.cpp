/*
 * Turns the URL a browser sign-in came back with into one result. Parsing settles the ignored and
 * failed cases; only a return with tokens reaches the session manager.
 */
#include "account/BrowserReturn.h"

#include <variant>

#include "account/SessionManager.h"
#include "account/SignInMessages.h"

namespace tarvo {

SignInReturnResult handleBrowserReturn(std::string_view url, SessionManager& sessions,
                                       const std::optional<std::string>& expectedScheme) {
  const std::optional<SignInReturn> parsed = SignInCallback::parse(url, expectedScheme);
  if (!parsed || parsed->kind == SignInReturn::Kind::code) return SignInReturnResult::ignored();
  if (parsed->kind == SignInReturn::Kind::failure) {
    return SignInReturnResult::failed(webSignInErrorMessage(parsed->code));
  }
  auto adopted = sessions.adopt(parsed->tokens);
  if (adopted) return SignInReturnResult::signedIn(std::move(*adopted));
  const SignInFailure& error = adopted.error();
  const auto* session = std::get_if<SessionError>(&error);
  // get_if gives null when the failure is not a SessionError, so such a failure falls through to
  // the general result below.
  if (session && session->kind == SessionError::Kind::alreadySignedIn) {
    return SignInReturnResult::alreadySignedIn(signInErrorMessage(error));
  }
  return SignInReturnResult::failed(signInErrorMessage(error));
}

}  // namespace tarvo
