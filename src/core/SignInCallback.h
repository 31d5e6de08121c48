#pragma once
// Sign-in returns come back as URLs in the application's scheme with the host "auth": the
// browser sign-in with the session tokens, an e-mailed link with a one-time code, or an "error".
// Readers here are pure and callable from any thread.
#include <optional>
#include <string>
#include <string_view>

#include "core/RelayError.h"
#include "support/Url.h"

namespace tarvo {

// Posted on the in-process notification centre with a SignInReturnResult as its object.
inline constexpr std::string_view kSignInReturnedNotification = "com.tarvoai.mac.signInReturned";

// What one sign-in return carries.
struct SignInReturn {
  enum class Kind { tokens, code, failure };

  Kind kind = Kind::failure;
  RelayTokens tokens;  // tokens
  std::string code;    // code: the one-time code; failure: the relay's error code

  static SignInReturn withTokens(RelayTokens t) { return {Kind::tokens, std::move(t), {}}; }
  static SignInReturn withCode(std::string c) { return {Kind::code, {}, std::move(c)}; }
  static SignInReturn failure(std::string errorCode) { return {Kind::failure, {}, std::move(errorCode)}; }

  friend bool operator==(const SignInReturn& a, const SignInReturn& b) {
    if (a.kind != b.kind) return false;
    return a.kind == Kind::tokens ? a.tokens == b.tokens : a.code == b.code;
  }
};

// The outcome of a handled sign-in return, as the sign-in screens apply it.
struct SignInReturnResult {
  enum class Kind { signedIn, alreadySignedIn, failed, ignored };

  Kind kind = Kind::ignored;
  RelayMe me;            // signedIn
  std::string sentence;  // alreadySignedIn, failed

  static SignInReturnResult signedIn(RelayMe m) { return {Kind::signedIn, std::move(m), {}}; }
  static SignInReturnResult alreadySignedIn(std::string s) {
    return {Kind::alreadySignedIn, {}, std::move(s)};
  }
  static SignInReturnResult failed(std::string s) { return {Kind::failed, {}, std::move(s)}; }
  static SignInReturnResult ignored() { return {}; }

  friend bool operator==(const SignInReturnResult& a, const SignInReturnResult& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == Kind::signedIn) return a.me == b.me;
    if (a.kind == Kind::ignored) return true;
    return a.sentence == b.sentence;
  }
};

struct SignInCallback {
  using Return = SignInReturn;

  // None unless the URL is a sign-in return: expected scheme, host "auth", path empty or "/".
  // Complete tokens win over a code, a code over an "error".
  static std::optional<Return> parse(const Url& url, const std::optional<std::string>& expectedScheme);
  static std::optional<Return> parse(std::string_view urlText,
                                     const std::optional<std::string>& expectedScheme);
  // The first "refreshToken", "accessToken" and "deviceId" items, each non-empty.
  static std::optional<RelayTokens> tokens(const Url& url);
  // Exactly one "code" item of 43 base64url characters.
  static std::optional<std::string> code(const Url& url);
  // The sign-in token of a link the user pasted: the "token" query item, or a bare token.
  static std::optional<std::string> token(std::string_view pasted);
};

}  // namespace tarvo
