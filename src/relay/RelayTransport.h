#pragma once
// The one way bytes travel to the relay service: configuration readers, the transport interface
// and the libcurl transport (CurlRelayTransport, the URLSessionRelayTransport of this system).
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/RelayError.h"
#include "support/Types.h"
#include "support/Url.h"

namespace tarvo {

// URL-loading error codes the product code tests (the values of the platform it came from).
namespace urlError {
inline constexpr int unknown = -1;
inline constexpr int cancelled = -999;
inline constexpr int timedOut = -1001;
inline constexpr int unsupportedURL = -1002;
inline constexpr int cannotFindHost = -1003;
inline constexpr int cannotConnectToHost = -1004;
inline constexpr int networkConnectionLost = -1005;
inline constexpr int notConnectedToInternet = -1009;
inline constexpr int secureConnectionFailed = -1200;
inline constexpr int serverCertificateUntrusted = -1202;
}  // namespace urlError

// A request that did not complete: the URL-loading code of what went wrong.
struct URLLoadingError {
  int code = urlError::unknown;
  friend bool operator==(const URLLoadingError&, const URLLoadingError&) = default;
};

// What a send can fail with: a RelayError (notConfigured before anything is sent, malformed for a
// non-HTTP answer) or a URL-loading error passed on untranslated.
using RelayTransportError = std::variant<RelayError, URLLoadingError>;

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

struct RelayRequest {
  std::string method = "GET";
  std::optional<Url> url;
  HeaderFields headers;
  Bytes body;
  Seconds timeout{60};
  // Cancelling the calling task: the transfer stops and the send fails with urlError::cancelled.
  std::stop_token cancellation;

  void setHeader(std::string_view name, std::string_view value);
  void setBody(std::string_view text) { body.assign(text.begin(), text.end()); }
};

struct HTTPResponse {
  int statusCode = 0;
  HeaderFields headerFields;  // in the order received; names as the server wrote them
  std::optional<Url> url;     // the URL that was requested

  // Header lookup ignores letter case; the first field of that name.
  std::optional<std::string> value(std::string_view headerName) const;
};

struct RelayAnswer {
  Bytes body;
  HTTPResponse response;

  std::string bodyText() const { return std::string(body.begin(), body.end()); }
};

using RelaySendResult = std::expected<RelayAnswer, RelayTransportError>;

// Blocking: callers run it on a worker thread. Any number of sends may be in flight at once.
class RelayTransport {
 public:
  virtual ~RelayTransport() = default;
  virtual RelaySendResult send(const RelayRequest& request) = 0;
};

// The relay service's base URL from the Info dictionary ("TarvoRelayBaseURL"), read afresh; none
// unless it is a plain https URL with a host and without user or password.
std::optional<Url> relayBaseURL();
// The host check of every relay request and browser start page.
bool relayURLAllowed(const Url& url, const std::optional<std::string>& host);
// The first scheme of the first URL type of an Info "CFBundleURLTypes" value, lower-cased.
std::optional<std::string> urlScheme(const std::optional<nlohmann::json>& fromInfo);
std::optional<std::string> appURLScheme();

// libcurl transport over one process-wide connection cache (connections, DNS, TLS sessions) shared
// by every request. Redirects are never followed: the 3xx answer is returned. Only https.
// Development setting: TARVO_RELAY_CA_FILE names one extra trusted CA file.
class CurlRelayTransport final : public RelayTransport {
 public:
  explicit CurlRelayTransport(bool enforcesAllowlist = true) : enforcesAllowlist_(enforcesAllowlist) {}
  RelaySendResult send(const RelayRequest& request) override;

  // Connections opened by this process's transfers so far (connection reuse keeps it low).
  static long connectionsOpened();

 private:
  bool enforcesAllowlist_;
};

// The URL-loading code for a libcurl result (CURLcode) and the OS errno of a failed connect.
int urlErrorCodeForCurlResult(int curlCode, long osErrno);

// The name the product's documents use.
using URLSessionRelayTransport = CurlRelayTransport;

}  // namespace tarvo
