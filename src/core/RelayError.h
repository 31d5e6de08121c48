#pragma once
// Value types shared by the relay transport, the relay client, the session actor, the framing
// request and the sign-in screens. They carry no behaviour beyond equality and raw-value texts.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/webauth/WebAuthRunning.h"

namespace tarvo {

// Every failure of a relay call, read from the relay's answer (or its absence) by one rule set.
struct RelayError {
  enum class Kind {
    rateLimited,       // 429; retryAfter as the relay sent it
    rejected,          // any status no other rule claims; status carries it
    unauthorized,      // 401
    unavailable,       // 500-599 (501 without the provider marker)
    unreachable,       // the request was not completed
    malformed,         // non-HTTP answer, or an answer without what the operation needs
    notConfigured,     // no relay base URL, or a request URL off the relay host
    providerDisabled,  // 501 mentioning "provider_disabled"
  };

  Kind kind = Kind::unreachable;
  std::optional<std::int64_t> retryAfter;  // rateLimited only
  int status = 0;                          // rejected only

  static RelayError rateLimited(std::optional<std::int64_t> retryAfter) {
    RelayError e{Kind::rateLimited};
    e.retryAfter = retryAfter;
    return e;
  }
  static RelayError rejected(int status) {
    RelayError e{Kind::rejected};
    e.status = status;
    return e;
  }
  static RelayError unauthorized() { return RelayError{Kind::unauthorized}; }
  static RelayError unavailable() { return RelayError{Kind::unavailable}; }
  static RelayError unreachable() { return RelayError{Kind::unreachable}; }
  static RelayError malformed() { return RelayError{Kind::malformed}; }
  static RelayError notConfigured() { return RelayError{Kind::notConfigured}; }
  static RelayError providerDisabled() { return RelayError{Kind::providerDisabled}; }

  // Same case with equal payloads; payload fields of other cases are ignored.
  friend bool operator==(const RelayError& a, const RelayError& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == Kind::rateLimited) return a.retryAfter == b.retryAfter;
    if (a.kind == Kind::rejected) return a.status == b.status;
    return true;
  }
};

enum class SignInMethod { email, google, apple };

inline constexpr std::array<SignInMethod, 3> allSignInMethods{SignInMethod::email, SignInMethod::google,
                                                              SignInMethod::apple};

inline std::string_view rawValue(SignInMethod m) {
  switch (m) {
    case SignInMethod::email:
      return "email";
    case SignInMethod::google:
      return "google";
    case SignInMethod::apple:
      return "apple";
  }
  return "email";
}

// Exact match of the raw value; "Email" gives none.
inline std::optional<SignInMethod> signInMethod(std::string_view raw) {
  for (SignInMethod m : allSignInMethods) {
    if (rawValue(m) == raw) return m;
  }
  return std::nullopt;
}

// The session tokens the relay hands out (RelayClient::Tokens). Secrets: never log or print them.
struct RelayTokens {
  std::string refreshToken;
  std::string accessToken;
  std::string deviceId;
  friend bool operator==(const RelayTokens&, const RelayTokens&) = default;
};

// The account as the relay reports it (RelayClient::Me).
struct RelayMe {
  std::string email;
  std::optional<std::string> displayName;
  friend bool operator==(const RelayMe&, const RelayMe&) = default;
};

// Failures of the sign-in flows.
struct SessionError {
  enum class Kind { alreadySignedIn, keychainWriteFailed, keychainUnreadable };

  Kind kind = Kind::keychainWriteFailed;
  // alreadySignedIn only: the trimmed display name when it leaves text, else the stored e-mail.
  std::optional<std::string> signedInAs;

  static SessionError alreadySignedIn(std::optional<std::string> as) {
    SessionError e{Kind::alreadySignedIn};
    e.signedInAs = std::move(as);
    return e;
  }
  static SessionError keychainWriteFailed() { return SessionError{Kind::keychainWriteFailed}; }
  static SessionError keychainUnreadable() { return SessionError{Kind::keychainUnreadable}; }

  friend bool operator==(const SessionError& a, const SessionError& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == Kind::alreadySignedIn) return a.signedInAs == b.signedInAs;
    return true;
  }
};

}  // namespace tarvo
