/*
 * Turns sign-in outcomes into the sentences a person reads. Typed errors go through one overload
 * per error type, and the SignInFailure overload unpacks its variant and forwards to those. Codes
 * from a browser return are mapped onto the same error sentences, so both routes word a given
 * failure alike. Whatever matches no case ends in the general try-again sentence.
 */
#include "account/SignInMessages.h"

#include "support/PlatformTexts.h"

namespace tarvo {

namespace {
constexpr const char* kDidNotWork = "Sign-in didn't work. Try again.";
constexpr const char* kCancelled = "Sign-in was cancelled.";
}  // namespace

AttributedText magicLinkSentText(std::string_view email) {
  return {{"We sent a link to ", false}, {std::string(email), true}, {". Click it and you're in.", false}};
}

std::string signInErrorMessage(const RelayError& error) {
  switch (error.kind) {
    case RelayError::Kind::rateLimited:
      return "Too many attempts. Try again in a few minutes.";
    case RelayError::Kind::rejected:
      return kDidNotWork;
    case RelayError::Kind::unauthorized:
      return "That link has expired or was already used. Request a new one.";
    case RelayError::Kind::unavailable:
      return "Tarvo isn't available right now. Try again shortly.";
    case RelayError::Kind::unreachable:
      return "Couldn't reach Tarvo. Check your connection and try again.";
    case RelayError::Kind::malformed:
      return kDidNotWork;
    case RelayError::Kind::notConfigured:
      return "Sign-in isn't available in this build yet.";
    case RelayError::Kind::providerDisabled:
      return "That way of signing in isn't available right now.";
  }
  // The switch has no default, so a compiler's enum warning can point out a new kind. This line
  // covers a value outside the named ones.
  return kDidNotWork;
}

std::string signInErrorMessage(const SessionError& error) {
  switch (error.kind) {
    case SessionError::Kind::keychainWriteFailed:
      return std::string(platformtexts::kKeychainWriteFailed);
    case SessionError::Kind::keychainUnreadable:
      return std::string(platformtexts::kKeychainUnreadable);
    case SessionError::Kind::alreadySignedIn:
      if (error.signedInAs) return "You're already signed in as " + *error.signedInAs + ". Sign out first.";
      return "You're already signed in. Sign out first.";
  }
  return kDidNotWork;
}

std::string signInErrorMessage(WebSignInError error) {
  return error == WebSignInError::cancelled ? kCancelled : kDidNotWork;
}

std::string signInErrorMessage(const SignInFailure& error) {
  // The overload is picked at compile time for each type the variant can hold. A plain overload
  // beats the header's template, but a type added to the variant without its own overload still
  // compiles and gets the general sentence.
  return std::visit([](const auto& e) { return signInErrorMessage(e); }, error);
}

std::string webSignInErrorMessage(std::string_view code) {
  if (code == "access_denied" || code == "user_cancelled_authorize" || code == "cancelled") return kCancelled;
  if (code == "provider_disabled") return signInErrorMessage(RelayError::providerDisabled());
  if (code == "rate_limited") return signInErrorMessage(RelayError::rateLimited(std::nullopt));
  // Codes borrow the sentence of the nearest RelayError: "signup_paused" becomes unavailable and
  // so reads "Tarvo isn't available right now. Try again shortly."
  if (code == "signup_paused") return signInErrorMessage(RelayError::unavailable());
  if (code == "invalid_link") return signInErrorMessage(RelayError::unauthorized());
  return signInErrorMessage(RelayError::malformed());
}

}  // namespace tarvo
