#pragma once
// The relay service's account interface: e-mail link sign-in, code exchange, token refresh,
// account read and rename, offered sign-in methods and logout. Every call is blocking (run it off
// the GUI thread), accepts an exact set of statuses and turns everything else into one RelayError.
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/RelayError.h"
#include "relay/RelayTransport.h"
#include "support/Url.h"

namespace tarvo {

class RelayClient {
 public:
  using Tokens = RelayTokens;
  using Me = RelayMe;

  // Every account call gets this time-out, whatever the request said before.
  static constexpr double kRequestTimeoutSeconds = 15;

  RelayClient(Url baseURL, std::shared_ptr<RelayTransport> transport)
      : baseURL_(std::move(baseURL)), transport_(std::move(transport)) {}

  const Url& baseURL() const { return baseURL_; }
  const std::shared_ptr<RelayTransport>& transport() const { return transport_; }

  std::expected<void, RelayError> startEmail(std::string_view email, std::string_view codeChallenge) const;
  // The one-time code carried by the 302 answer's "Location".
  std::expected<std::string, RelayError> emailCallback(std::string_view linkToken) const;
  std::expected<Tokens, RelayError> exchange(std::string_view code, std::string_view codeVerifier) const;
  std::expected<Tokens, RelayError> refresh(std::string_view refreshToken) const;
  std::expected<Me, RelayError> me(std::string_view accessToken) const;
  std::expected<void, RelayError> updateMe(std::string_view displayName, std::string_view accessToken) const;
  // Never fails: any failure gives the list holding email alone.
  std::vector<SignInMethod> providers() const;
  std::expected<void, RelayError> logout(std::string_view refreshToken) const;

  // Sends with the 15 s time-out and classifies the answer.
  std::expected<RelayAnswer, RelayError> send(RelayRequest request,
                                              std::initializer_list<int> accepted) const;

  // The error rule set for an answer whose status was not accepted.
  static RelayError errorForAnswer(const RelayAnswer& answer);
  // "Retry-After" as a decimal whole number ("+"/"-" then digits, within 64 bits); dates give none.
  static std::optional<std::int64_t> parseRetryAfter(const std::optional<std::string>& header);

 private:
  RelayRequest request(std::string_view method, std::string_view path) const;

  Url baseURL_;
  std::shared_ptr<RelayTransport> transport_;
};

}  // namespace tarvo
