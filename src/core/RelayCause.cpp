/*
 * Reduces a framing failure to a cause and the cause to the row shown to the user. A live
 * FramingError maps to its cause directly, while statusCode writes it as a short token that the
 * second relayCause overload can read later. Both routes share causeForStatus and the offline code
 * set, so they agree wherever the token keeps enough detail. RelayRow::forCause then supplies the
 * wording and whether the text is pasted.
 */
#include "core/RelayCause.h"

#include <limits>

#include "support/Integers.h"

namespace tarvo {

std::string FramingError::statusCode() const {
  switch (kind) {
    case Kind::http:
    case Kind::relayRefused:
      // The relay's reason is not part of the token, so a 429 for the daily quota and a 429 for a
      // burst both become "http429".
      return "http" + std::to_string(status);
    case Kind::timeout:
      return "timeout";
    case Kind::networkError: {
      // The absolute value of the smallest integer does not exist; its magnitude is written unsigned.
      std::uint64_t magnitude = status < 0 ? std::uint64_t(0) - std::uint64_t(status) : std::uint64_t(status);
      // The minus sign is left out: -1009 becomes "network-1009", and the token reader negates the
      // number again.
      return "network-" + std::to_string(magnitude);
    }
    case Kind::missingAPIKey:
      return "nokey";
    case Kind::shape:
      return "shape";
    case Kind::network:
      return "network";
    case Kind::offline:
      return "offline";
    case Kind::keychainUnreadable:
      return "keychain";
  }
  return "shape";
}

// Built on first use and kept until the process ends, so the returned reference stays valid. The
// codes are stored negative, as FramingError carries them.
const std::set<std::int64_t>& offlineURLErrorCodes() {
  static const std::set<std::int64_t> codes = {-1009, -1005, -1003, -1004, -1006, -1001, -1018, -1020};
  return codes;
}

namespace {

// The dailyQuota flag matters for 429 alone; the other statuses ignore it.
RelayCause causeForStatus(std::int64_t status, bool dailyQuota) {
  switch (status) {
    case 401:
      return RelayCause::sessionRefused;
    case 429:
      return dailyQuota ? RelayCause::dailyQuota : RelayCause::burst;
    case 502:
      return RelayCause::upstreamProblem;
    case 503:
      return RelayCause::spendCeiling;
    default:
      return RelayCause::other;
  }
}

}  // namespace

RelayCause relayCause(const FramingError& error, const std::optional<std::string>& reason) {
  using K = FramingError::Kind;
  switch (error.kind) {
    case K::missingAPIKey:
      return RelayCause::signedOut;
    case K::keychainUnreadable:
      return RelayCause::keychainUnreadable;
    case K::http:
      return causeForStatus(error.status, reason && *reason == "daily-quota");
    case K::relayRefused: {
      // A reason passed by the caller wins over the one inside the error, even when it is not
      // "daily-quota". The match is exact, so "Daily-Quota" counts as a burst.
      const std::string& r = reason ? *reason : error.reason;
      return causeForStatus(error.status, r == "daily-quota");
    }
    case K::timeout:
    case K::network:
    case K::offline:
      return RelayCause::offline;
    case K::networkError:
      return offlineURLErrorCodes().contains(error.status) ? RelayCause::offline : RelayCause::other;
    case K::shape:
      return RelayCause::other;
  }
  return RelayCause::other;
}

// Prefixed tokens are tried first. When the number does not parse, control falls through to the
// exact names, so "httpabc" ends as none, while plain "network" lacks the dash and is matched by
// name.
std::optional<RelayCause> relayCause(std::string_view token) {
  if (token.starts_with("http")) {
    // A token holds no reason, so the quota flag is false and "http429" reads as a burst.
    if (auto status = parseInt64(token.substr(4))) return causeForStatus(*status, false);
  }
  if (token.starts_with("network-")) {
    if (auto n = parseInt64(token.substr(8))) {
      // No negation exists for the smallest integer; such a code is no known offline code.
      if (*n == std::numeric_limits<std::int64_t>::min()) return RelayCause::other;
      // "network-1009" parses as 1009 and is negated to -1009, which is in the offline set.
      return relayCause(FramingError::networkError(-*n));
    }
  }
  if (token == "nokey") return RelayCause::signedOut;
  if (token == "keychain") return RelayCause::keychainUnreadable;
  if (token == "network" || token == "offline" || token == "timeout") return RelayCause::offline;
  if (token == "shape") return RelayCause::other;
  return std::nullopt;
}

// The braces fill pastes, flash, lead, note and linksToAccount by position. Keep pastes true
// exactly when the flash is success, and link to the account for sessionRefused only; the tests
// check both for every cause.
RelayRow RelayRow::forCause(RelayCause cause) {
  const std::string stillCopied = "Your text was still copied.";
  switch (cause) {
    case RelayCause::signedOut:
      return {false, PressFlash::warning, "Sign in to start", std::nullopt, false};
    case RelayCause::keychainUnreadable:
      return {false, PressFlash::warning,
              "Tarvo can't read its sign-in. Unlock your keychain and press again.", std::nullopt, false};
    case RelayCause::sessionRefused:
      return {false, PressFlash::warning, "Signed out \u2014 sign in again in Settings", std::nullopt, true};
    case RelayCause::dailyQuota:
      return {false, PressFlash::warning, "Daily limit reached \u2014 resets at midnight UTC", std::nullopt,
              false};
    case RelayCause::burst:
      return {false, PressFlash::warning, "Slow down a moment", std::nullopt, false};
    case RelayCause::spendCeiling:
      return {true, PressFlash::success, "Tarvo is busy \u2014 headers are simplified for now", std::nullopt,
              false};
    case RelayCause::upstreamProblem:
      return {true, PressFlash::success, "Descriptions are unavailable right now.", stillCopied, false};
    case RelayCause::offline:
      return {true, PressFlash::success, "You're offline.", stillCopied, false};
    case RelayCause::other:
      return {true, PressFlash::success, "Something went wrong on our side.", stillCopied, false};
  }
  return {true, PressFlash::success, "Something went wrong on our side.", stillCopied, false};
}

}  // namespace tarvo
