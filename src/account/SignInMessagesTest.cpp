/*
 * Pins the exact wording of the sign-in sentences, so any edit to a text or to the mapping behind
 * it shows up here. Typed errors and browser return codes are each run through a table of input
 * and expected sentence. A third test checks how the confirmation after a sent link is split into
 * plain and strong runs.
 */
#include "account/SignInMessages.h"

#include <system_error>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// The error field is the SignInFailure variant, so the loop tests the std::visit forwarding
// together with the overload it reaches. Both rateLimited rows expect one sentence: a wait of 120
// and no wait at all read the same.
TEST(SignInMessagesTest, ErrorTable) {
  struct Case {
    SignInFailure error;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {SessionError::keychainWriteFailed(), "Couldn't save your sign-in to the keyring."},
      {SessionError::keychainUnreadable(), "Couldn't check the keyring. Try again."},
      {SessionError::alreadySignedIn("Ann Lee"), "You're already signed in as Ann Lee. Sign out first."},
      {SessionError::alreadySignedIn(std::nullopt), "You're already signed in. Sign out first."},
      {SessionError::alreadySignedIn(""), "You're already signed in as . Sign out first."},
      {RelayError::rateLimited(120), "Too many attempts. Try again in a few minutes."},
      {RelayError::rateLimited(std::nullopt), "Too many attempts. Try again in a few minutes."},
      {RelayError::rejected(404), "Sign-in didn't work. Try again."},
      {RelayError::malformed(), "Sign-in didn't work. Try again."},
      {RelayError::unauthorized(), "That link has expired or was already used. Request a new one."},
      {RelayError::unavailable(), "Tarvo isn't available right now. Try again shortly."},
      {RelayError::unreachable(), "Couldn't reach Tarvo. Check your connection and try again."},
      {RelayError::notConfigured(), "Sign-in isn't available in this build yet."},
      {RelayError::providerDisabled(), "That way of signing in isn't available right now."},
  };
  for (const Case& c : cases) EXPECT_EQ(signInErrorMessage(c.error), c.expected);
  // WebSignInError is not a member of the variant, so its two values are passed directly to their
  // own overload.
  EXPECT_EQ(signInErrorMessage(WebSignInError::cancelled), "Sign-in was cancelled.");
  EXPECT_EQ(signInErrorMessage(WebSignInError::failed), "Sign-in didn't work. Try again.");
  // A std::error_code fits none of the plain overloads and therefore lands in the header's
  // template.
  EXPECT_EQ(signInErrorMessage(std::make_error_code(std::errc::no_such_file_or_directory)),
            "Sign-in didn't work. Try again.");
}

// "ACCESS_DENIED" and "access denied" differ from the known code only in case or in a space, and
// both must fall through to the general sentence, as must an empty code.
TEST(SignInMessagesTest, CallbackCodes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"access_denied", "Sign-in was cancelled."},
      {"user_cancelled_authorize", "Sign-in was cancelled."},
      {"cancelled", "Sign-in was cancelled."},
      {"ACCESS_DENIED", "Sign-in didn't work. Try again."},
      {"access denied", "Sign-in didn't work. Try again."},
      {"provider_disabled", "That way of signing in isn't available right now."},
      {"rate_limited", "Too many attempts. Try again in a few minutes."},
      {"signup_paused", "Tarvo isn't available right now. Try again shortly."},
      {"invalid_link", "That link has expired or was already used. Request a new one."},
      {"", "Sign-in didn't work. Try again."},
      {"whatever", "Sign-in didn't work. Try again."},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(webSignInErrorMessage(code), text) << code;
}

// The mixed-case address must come back unchanged: neither lowercased nor merged with the text
// around it.
TEST(SignInMessagesTest, MagicLinkSentKeepsTheAddressAsOneStrongRun) {
  EXPECT_EQ(magicLinkSentText("Ann@Example.COM"), (AttributedText{{"We sent a link to ", false},
                                                                  {"Ann@Example.COM", true},
                                                                  {". Click it and you're in.", false}}));
}

}  // namespace
}  // namespace tarvo
