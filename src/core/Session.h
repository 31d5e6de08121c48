#pragma once
// The stored sign-in and the started e-mail sign-in, as the JSON texts kept in their secret items.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

struct Session {
  std::string refreshToken;
  std::string accessToken;
  std::string deviceId;
  std::optional<std::string> displayName;
  std::optional<std::string> email;

  bool operator==(const Session&) const = default;

  // The display name trimmed of white space and line breaks, up to its first white space; none
  // when there is no display name or nothing is left.
  std::optional<std::string> firstName() const;

  // JSON with keys "refreshToken", "accessToken", "deviceId" and, when present, "displayName"
  // and "email". None when a field is not valid UTF-8.
  std::optional<std::string> toJSON() const;
  // The three token fields are required strings; absent or null optional fields read as absent;
  // unknown keys are ignored. None for anything else.
  static std::optional<Session> fromJSON(std::string_view text);
};

struct PendingSignIn {
  std::string verifier;
  double startedAt = 0;  // seconds since 1970-01-01 00:00 UTC
  std::int64_t failures = 0;

  bool operator==(const PendingSignIn&) const = default;

  // JSON with keys "verifier", "startedAt", "failures". None when the verifier is not valid
  // UTF-8 or startedAt is not finite.
  std::optional<std::string> toJSON() const;
  // All three keys required: a string, a number, an integer.
  static std::optional<PendingSignIn> fromJSON(std::string_view text);
};

}  // namespace tarvo
