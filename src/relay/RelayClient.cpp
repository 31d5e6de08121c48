/*
 * Turns account operations into HTTP requests and the answers into typed results. An operation
 * builds its request from the base URL, adds headers and a compact JSON body where it needs them,
 * and passes it to send() with the statuses it accepts. There the time-out is set, the transport
 * is called and a failure becomes one RelayError. JSON answers are then checked field by field,
 * and a wrong shape counts as malformed. Tokens come in as arguments and go out as results, and
 * the object keeps nothing but the base URL and the transport.
 */
#include "relay/RelayClient.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/SignInCallback.h"
#include "support/Integers.h"
#include "support/Log.h"

namespace tarvo {

namespace {

using nlohmann::json;

// Compact JSON; text that is not valid UTF-8 is replaced rather than thrown on.
std::string compactJson(const json& object) {
  return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<json> parseObject(const Bytes& body) {
  // The last argument turns exceptions off, so bad JSON comes back as a discarded value that the
  // next line tests. Arrays and bare values are refused too, which lets callers use find() with a
  // key.
  json value = json::parse(body.begin(), body.end(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

// A missing key and a value of another type both give nothing. An empty string passes, so a caller
// that can't use one has to check for it.
std::optional<std::string> requiredText(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// All three fields must be present as non-empty strings or the whole answer is malformed, so a
// caller never gets a partial set. Extra keys are ignored.
std::expected<RelayTokens, RelayError> tokensFrom(const Bytes& body) {
  auto object = parseObject(body);
  if (!object) return std::unexpected(RelayError::malformed());
  auto refresh = requiredText(*object, "refreshToken");
  auto access = requiredText(*object, "accessToken");
  auto device = requiredText(*object, "deviceId");
  if (!refresh || !access || !device) return std::unexpected(RelayError::malformed());
  if (refresh->empty() || access->empty() || device->empty()) return std::unexpected(RelayError::malformed());
  return RelayTokens{std::move(*refresh), std::move(*access), std::move(*device)};
}

}  // namespace

RelayRequest RelayClient::request(std::string_view method, std::string_view path) const {
  RelayRequest r;
  r.method = std::string(method);
  // The path is added to the base URL's own path: base ".../base" with "v1/me" gives
  // ".../base/v1/me".
  r.url = baseURL_.appendingPath(path);
  return r;
}

std::optional<std::int64_t> RelayClient::parseRetryAfter(const std::optional<std::string>& header) {
  if (!header || header->empty()) return std::nullopt;
  return parseInt64(*header);
}

RelayError RelayClient::errorForAnswer(const RelayAnswer& answer) {
  const int status = answer.response.statusCode;
  // This has to come before the 500 to 599 range below, which would otherwise turn a disabled
  // provider into plain unavailability. The marker is searched for in the raw bytes, so it is
  // found even when the body is not valid JSON or UTF-8.
  if (status == 501) {
    static constexpr std::string_view marker = "provider_disabled";
    auto it = std::search(answer.body.begin(), answer.body.end(), marker.begin(), marker.end());
    return it != answer.body.end() ? RelayError::providerDisabled() : RelayError::unavailable();
  }
  if (status == 429) return RelayError::rateLimited(parseRetryAfter(answer.response.value("Retry-After")));
  if (status == 401) return RelayError::unauthorized();
  if (status >= 500 && status <= 599) return RelayError::unavailable();
  // Any other status lands here with its number, even 200 when the operation did not list it as
  // accepted.
  return RelayError::rejected(status);
}

std::expected<RelayAnswer, RelayError> RelayClient::send(RelayRequest request,
                                                         std::initializer_list<int> accepted) const {
  request.timeout = Seconds(kRequestTimeoutSeconds);
  if (!transport_) {
    // The log lines in this method hold the method, the URL path and numbers. Keep headers and
    // bodies out of them, since those carry tokens and codes.
    TARVO_LOG(relay, request.method, " ", request.url ? request.url->path() : "", ": no relay transport");
    return std::unexpected(RelayError::notConfigured());
  }
  RelaySendResult result = transport_->send(request);
  if (!result) {
    // A RelayError from the transport is passed on unchanged, while a URL-loading error, whatever
    // its code, becomes unreachable and leaves its code only in the log.
    if (const RelayError* relay = std::get_if<RelayError>(&result.error())) {
      TARVO_LOG(relay, request.method, " ", request.url ? request.url->path() : "", ": relay error kind ",
                static_cast<int>(relay->kind));
      return std::unexpected(*relay);
    }
    TARVO_LOG(relay, request.method, " ", request.url ? request.url->path() : "", ": URL-loading error ",
              std::get<URLLoadingError>(result.error()).code);
    return std::unexpected(RelayError::unreachable());
  }
  if (std::find(accepted.begin(), accepted.end(), result->response.statusCode) != accepted.end()) {
    return std::move(*result);
  }
  TARVO_LOG(relay, request.method, " ", request.url ? request.url->path() : "", ": HTTP ",
            result->response.statusCode, " (", result->body.size(), "-byte body)");
  return std::unexpected(errorForAnswer(*result));
}

std::expected<void, RelayError> RelayClient::startEmail(std::string_view email,
                                                        std::string_view codeChallenge) const {
  RelayRequest r = request("POST", "v1/auth/email");
  r.setHeader("Content-Type", "application/json");
  // With S256 the challenge is the hashed form of the verifier that exchange() sends later. The
  // caller has to keep that verifier, because nothing is stored here.
  r.setBody(compactJson({{"email", std::string(email)},
                         {"code_challenge", std::string(codeChallenge)},
                         {"code_challenge_method", "S256"}}));
  auto answer = send(std::move(r), {202});
  if (!answer) return std::unexpected(answer.error());
  return {};
}

std::expected<std::string, RelayError> RelayClient::emailCallback(std::string_view linkToken) const {
  RelayRequest r = request("POST", "v1/auth/email/callback");
  r.setHeader("Content-Type", "application/json");
  r.setBody(compactJson({{"token", std::string(linkToken)}}));
  // The redirect itself is the success answer, so the transport must hand it back without
  // following it. Its target is read for the code and never requested.
  auto answer = send(std::move(r), {302});
  if (!answer) return std::unexpected(answer.error());
  auto location = answer->response.value("Location");
  if (!location) return std::unexpected(RelayError::malformed());
  auto url = Url::parse(*location);
  if (!url) return std::unexpected(RelayError::malformed());
  auto code = SignInCallback::code(*url);
  if (!code) return std::unexpected(RelayError::malformed());
  return std::move(*code);
}

std::expected<RelayTokens, RelayError> RelayClient::exchange(std::string_view code,
                                                             std::string_view codeVerifier) const {
  RelayRequest r = request("POST", "v1/auth/exchange");
  r.setHeader("Content-Type", "application/json");
  r.setBody(compactJson({{"code", std::string(code)}, {"code_verifier", std::string(codeVerifier)}}));
  auto answer = send(std::move(r), {200});
  if (!answer) return std::unexpected(answer.error());
  return tokensFrom(answer->body);
}

std::expected<RelayTokens, RelayError> RelayClient::refresh(std::string_view refreshToken) const {
  RelayRequest r = request("POST", "v1/auth/refresh");
  r.setHeader("Content-Type", "application/json");
  r.setBody(compactJson({{"refreshToken", std::string(refreshToken)}}));
  auto answer = send(std::move(r), {200});
  if (!answer) return std::unexpected(answer.error());
  return tokensFrom(answer->body);
}

std::expected<RelayMe, RelayError> RelayClient::me(std::string_view accessToken) const {
  RelayRequest r = request("GET", "v1/me");
  r.setHeader("Authorization", "Bearer " + std::string(accessToken));
  auto answer = send(std::move(r), {200});
  if (!answer) return std::unexpected(answer.error());
  auto object = parseObject(answer->body);
  if (!object) return std::unexpected(RelayError::malformed());
  auto email = requiredText(*object, "email");
  if (!email) return std::unexpected(RelayError::malformed());
  RelayMe me{std::move(*email), std::nullopt};
  // An absent name and an explicit null both mean no name, but a number or other type makes the
  // whole answer malformed.
  auto name = object->find("displayName");
  if (name != object->end() && !name->is_null()) {
    if (!name->is_string()) return std::unexpected(RelayError::malformed());
    me.displayName = name->get<std::string>();
  }
  return me;
}

std::expected<void, RelayError> RelayClient::updateMe(std::string_view displayName,
                                                      std::string_view accessToken) const {
  RelayRequest r = request("PATCH", "v1/me");
  r.setHeader("Authorization", "Bearer " + std::string(accessToken));
  r.setHeader("Content-Type", "application/json");
  r.setBody(compactJson({{"displayName", std::string(displayName)}}));
  auto answer = send(std::move(r), {200, 204});
  if (!answer) return std::unexpected(answer.error());
  return {};
}

// The fallback covers a failed call and a badly shaped answer. A well-formed list without a known
// method gives an empty result instead, so callers must be ready for no methods at all.
std::vector<SignInMethod> RelayClient::providers() const {
  const std::vector<SignInMethod> fallback{SignInMethod::email};
  auto answer = send(request("GET", "v1/auth/providers"), {200});
  if (!answer) return fallback;
  auto object = parseObject(answer->body);
  if (!object) return fallback;
  auto methods = object->find("methods");
  if (methods == object->end() || !methods->is_array()) return fallback;
  std::vector<std::string> names;
  for (const json& m : *methods) {
    // One entry that is not a string discards the whole list, including names already collected.
    if (!m.is_string()) return fallback;
    names.push_back(m.get<std::string>());
  }
  std::vector<SignInMethod> result;
  // Looping over the known methods rather than the received names fixes the order, drops unknown
  // names and removes duplicates: "google", "apple", "email", "google" gives email, google, apple.
  for (SignInMethod method : allSignInMethods) {
    if (std::find(names.begin(), names.end(), rawValue(method)) != names.end()) result.push_back(method);
  }
  return result;
}

std::expected<void, RelayError> RelayClient::logout(std::string_view refreshToken) const {
  RelayRequest r = request("POST", "v1/auth/logout");
  r.setHeader("Content-Type", "application/json");
  r.setBody(compactJson({{"refreshToken", std::string(refreshToken)}}));
  auto answer = send(std::move(r), {204});
  if (!answer) return std::unexpected(answer.error());
  return {};
}

}  // namespace tarvo
