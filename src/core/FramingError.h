#pragma once
// How the relay stage of one press failed. Its status token is what the timings row keeps.
#include <cstdint>
#include <string>
#include <variant>

namespace tarvo {

struct FramingError {
  enum class Kind {
    http,
    timeout,
    networkError,
    relayRefused,
    missingAPIKey,
    shape,
    network,
    offline,
    keychainUnreadable
  };

  Kind kind = Kind::shape;
  std::int64_t status = 0;    // http, relayRefused: the HTTP status; networkError: the URL error code
  double timeoutSeconds = 0;  // timeout: the request's time-out
  std::string reason;         // relayRefused

  static FramingError http(std::int64_t status) { return {Kind::http, status, 0, {}}; }
  static FramingError timeout(double seconds) { return {Kind::timeout, 0, seconds, {}}; }
  static FramingError networkError(std::int64_t code) { return {Kind::networkError, code, 0, {}}; }
  static FramingError relayRefused(std::int64_t status, std::string reason) {
    return {Kind::relayRefused, status, 0, std::move(reason)};
  }
  static FramingError of(Kind kind) { return {kind, 0, 0, {}}; }

  // "http503", "timeout", "network-1009", "nokey", "shape", "network", "offline", "keychain".
  std::string statusCode() const;

  friend bool operator==(const FramingError& a, const FramingError& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
      case Kind::http:
      case Kind::networkError:
        return a.status == b.status;
      case Kind::timeout:
        return a.timeoutSeconds == b.timeoutSeconds;
      case Kind::relayRefused:
        return a.status == b.status && a.reason == b.reason;
      default:
        return true;
    }
  }
};

}  // namespace tarvo
