#pragma once
// The user sentences of sign-in: the confirmation after a link was sent, the sentence for any
// failure of a sign-in step and the sentence for an error code of a sign-in return. Pure.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/RelayError.h"

namespace tarvo {

// One run of an attributed text; `strong` runs are shown bold.
struct TextRun {
  std::string text;
  bool strong = false;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};
using AttributedText = std::vector<TextRun>;

// A failure of a sign-in step as the flows report it.
using SignInFailure = std::variant<RelayError, SessionError>;

AttributedText magicLinkSentText(std::string_view email);

std::string signInErrorMessage(const RelayError& error);
std::string signInErrorMessage(const SessionError& error);
std::string signInErrorMessage(WebSignInError error);
std::string signInErrorMessage(const SignInFailure& error);
// Any error no table names.
template <class OtherError>
std::string signInErrorMessage(const OtherError&) {
  return "Sign-in didn't work. Try again.";
}

// The sentence for the "error" code of a sign-in return (exact, case-sensitive match).
std::string webSignInErrorMessage(std::string_view code);

}  // namespace tarvo
