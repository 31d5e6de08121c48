/*
 * Carries one HTTPS request to the relay and turns libcurl's outcome into an answer or an error. A
 * send checks the URL against the configured host, unless the allowlist is off, then checks the
 * method and header text, and only then sets up a handle and blocks in curl_easy_perform. During
 * that call the callbacks fill a Transfer on the sender's stack and watch for cancellation.
 * Afterwards the result code is mapped to a URL-loading error, or the Transfer is moved into the
 * answer.
 */
#include "relay/RelayTransport.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/bundle/Bundle.h"
#include "support/Log.h"
#include "support/Text.h"

namespace tarvo {
namespace {

// libcurl handles, each freed by its own function.
template <auto Free>
struct CurlFree {
  template <typename T>
  void operator()(T* handle) const {
    Free(handle);
  }
};
using CurlEasy = std::unique_ptr<CURL, CurlFree<&curl_easy_cleanup>>;
using CurlList = std::unique_ptr<curl_slist, CurlFree<&curl_slist_free_all>>;
using CurlUrl = std::unique_ptr<CURLU, CurlFree<&curl_url_cleanup>>;
using CurlText = std::unique_ptr<char, CurlFree<&curl_free>>;

// The explicit length 3 keeps the NUL in the search set; a view built from the bare literal would
// end before it and a NUL would pass.
bool hasLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The process-wide connection cache: connections, DNS answers and TLS sessions shared by every
// transfer, so the warm-up, account and framing requests reuse one connection to the relay.
struct SharedConnections {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  std::atomic<long> connectionsOpened{0};

  SharedConnections() {
    // Global set-up has to come before the share handle is made. The function-local static in
    // sharedConnections runs this constructor once, even when several threads send for the first
    // time together.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  // The access mode is ignored, so readers also exclude one another. The range test guards the
  // array index, and unlock repeats it so that the two stay paired.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    auto* self = static_cast<SharedConnections*>(user);
    if (data >= 0 && data < CURL_LOCK_DATA_LAST) self->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    auto* self = static_cast<SharedConnections*>(user);
    if (data >= 0 && data < CURL_LOCK_DATA_LAST) self->locks[data].unlock();
  }
};

// Built on first use, never released: transfers may still run while the process exits.
SharedConnections& sharedConnections() {
  static SharedConnections* shared = new SharedConnections();
  return *shared;
}

constexpr std::size_t maxAnswerBytes = 32u * 1024u * 1024u;

// State of one send. The callbacks get it as their user pointer and run inside curl_easy_perform
// on the sending thread, so it needs no lock.
struct Transfer {
  Bytes body;
  HeaderFields headers;
  std::stop_token cancellation;
  bool overflow = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // A body of exactly 33,554,432 bytes still fits; one byte more is refused. Returning 0 for a
  // non-empty block makes libcurl stop with CURLE_WRITE_ERROR, which the sender sees as
  // urlError::unknown.
  if (t->body.size() + n > maxAnswerBytes) {
    t->overflow = true;
    return 0;
  }
  t->body.insert(t->body.end(), data, data + n);
  return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // The line has no terminating NUL, so its length comes from the arguments. Skipped lines also
  // return the full count, because a smaller one would abort the transfer.
  size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    t->headers.clear();  // an interim 1xx answer's fields do not belong to the final one
    return n;
  }
  // The first colon splits the line, so X-Peer: a:80 gives X-Peer and a:80. The blank line that
  // ends the header block has no colon and is skipped.
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  t->headers.emplace_back(std::string(name), std::string(value));
  return n;
}

// libcurl calls this repeatedly during a transfer. A non-zero return ends it with
// CURLE_ABORTED_BY_CALLBACK, so a stop request takes effect at the next call, not at once.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->cancellation.stop_requested() ? 1 : 0;
}

// The development CA is added to the system's trust store, never put in its place.
CURLcode addDevelopmentCA(CURL*, void* sslctx, void* user) {
  auto* path = static_cast<const char*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
  if (store != nullptr && path != nullptr) {
    X509_STORE_load_file(store, path);
  }
  return CURLE_OK;
}

URLLoadingError transportFailure(int code) {
  return URLLoadingError{code};
}

}  // namespace

int urlErrorCodeForCurlResult(int curlCode, long osErrno) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OPERATION_TIMEDOUT:
      return urlError::timedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return urlError::cannotFindHost;
    case CURLE_COULDNT_CONNECT:
      // The one case that reads errno: ENETUNREACH means there is no route and gives -1009, while
      // ECONNREFUSED means the connection was turned down and gives -1004.
      return (osErrno == ENETUNREACH || osErrno == ENETDOWN) ? urlError::notConnectedToInternet
                                                             : urlError::cannotConnectToHost;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return urlError::networkConnectionLost;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CLIENTCERT:
      return urlError::secureConnectionFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return urlError::serverCertificateUntrusted;
    case CURLE_ABORTED_BY_CALLBACK:
      return urlError::cancelled;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return urlError::unsupportedURL;
    default:
      return urlError::unknown;
  }
}

void RelayRequest::setHeader(std::string_view name, std::string_view value) {
  for (auto& [n, v] : headers) {
    // A match keeps its position and the spelling of its name, so setting Content-Type and then
    // content-type leaves one field, called Content-Type, with the second value.
    if (text::asciiEqualIgnoringCase(n, name)) {
      v = std::string(value);
      return;
    }
  }
  headers.emplace_back(std::string(name), std::string(value));
}

std::optional<std::string> HTTPResponse::value(std::string_view headerName) const {
  for (const auto& [n, v] : headerFields) {
    if (text::asciiEqualIgnoringCase(n, headerName)) return v;
  }
  return std::nullopt;
}

std::optional<Url> relayBaseURL() {
  std::optional<nlohmann::json> value = bundle::infoValue("TarvoRelayBaseURL");
  if (!value || !value->is_string()) return std::nullopt;
  std::optional<Url> url = Url::parse(value->get_ref<const std::string&>());
  if (!url || !url->host()) return std::nullopt;
  // The URL is compared with its own host, so the host comparison cannot fail here; the call is
  // made for its other rules, https and no user or password.
  if (!relayURLAllowed(*url, url->host())) return std::nullopt;
  return url;
}

bool relayURLAllowed(const Url& url, const std::optional<std::string>& host) {
  if (!url.host()) return false;
  if (url.user() || url.password()) return false;
  if (!host || host->empty()) return false;
  // Whole hosts are compared, so a longer name that merely begins with the allowed host does not
  // match. The port takes no part.
  if (text::asciiLower(*url.host()) != text::asciiLower(*host)) return false;
  return url.scheme() && *url.scheme() == "https";
}

std::optional<std::string> urlScheme(const std::optional<nlohmann::json>& fromInfo) {
  if (!fromInfo || !fromInfo->is_array()) return std::nullopt;
  for (const auto& entry : *fromInfo) {
    // The whole list is checked before its first entry is used, so a valid first entry followed by
    // the number 5 still gives no scheme.
    if (!entry.is_object()) return std::nullopt;
  }
  if (fromInfo->empty()) return std::nullopt;
  const nlohmann::json& first = fromInfo->front();
  // Later entries are no fallback: if the first lacks a scheme list, the result is none even when
  // the second has one.
  auto it = first.find("CFBundleURLSchemes");
  if (it == first.end() || !it->is_array()) return std::nullopt;
  for (const auto& s : *it) {
    if (!s.is_string()) return std::nullopt;
  }
  if (it->empty()) return std::nullopt;
  return text::lowercased(it->front().get_ref<const std::string&>());
}

std::optional<std::string> appURLScheme() {
  return urlScheme(bundle::infoValue("CFBundleURLTypes"));
}

long CurlRelayTransport::connectionsOpened() {
  return sharedConnections().connectionsOpened.load();
}

RelaySendResult CurlRelayTransport::send(const RelayRequest& request) {
  if (enforcesAllowlist_) {
    if (!request.url) return std::unexpected(RelayError::notConfigured());
    // Read again for each checked send, so a changed configuration applies to the next one.
    // Without a valid base URL allowedHost is nullopt and relayURLAllowed refuses the request.
    std::optional<Url> base = relayBaseURL();
    std::optional<std::string> allowedHost = base ? base->host() : std::nullopt;
    if (!relayURLAllowed(*request.url, allowedHost)) return std::unexpected(RelayError::notConfigured());
  }
  if (!request.url) return std::unexpected(transportFailure(urlError::unsupportedURL));
  const std::string urlText = request.url->string();

  // A second reading by the HTTP library itself must name the same host, so no difference between
  // two URL parsers can take a request elsewhere.
  if (enforcesAllowlist_) {
    const CurlUrl parsed(curl_url());
    char* host = nullptr;
    const bool read = curl_url_set(parsed.get(), CURLUPART_URL, urlText.c_str(), 0) == CURLUE_OK &&
                      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK;
    const CurlText curlHost(host);
    // libcurl gives an IPv6 host in brackets, so the host text ::1 must also match [::1].
    const bool same = read && curlHost && request.url->host() &&
                      (text::asciiEqualIgnoringCase(curlHost.get(), *request.url->host()) ||
                       text::asciiEqualIgnoringCase(curlHost.get(), "[" + *request.url->host() + "]"));
    if (!same) return std::unexpected(RelayError::notConfigured());
  }

  // Header text that could end a line would let a value smuggle further fields.
  if (hasLineBreakOrNul(request.method)) return std::unexpected(transportFailure(urlError::unknown));
  for (const auto& [name, value] : request.headers) {
    // A colon inside a name would move the split: name A:b with value c would go out as field A.
    if (name.empty() || hasLineBreakOrNul(name) || name.find(':') != std::string::npos ||
        hasLineBreakOrNul(value))
      return std::unexpected(transportFailure(urlError::unknown));
  }
  if (request.cancellation.stop_requested()) return std::unexpected(transportFailure(urlError::cancelled));

  SharedConnections& shared = sharedConnections();
  // Declared first: the easy handle refers to the header list until it is cleaned up.
  CurlList headers;
  const CurlEasy handle(curl_easy_init());
  if (!handle) {
    TARVO_LOG(relay, "curl_easy_init failed");
    return std::unexpected(transportFailure(urlError::unknown));
  }
  CURL* curl = handle.get();

  Transfer transfer;
  transfer.cancellation = request.cancellation;

  // The list's head is owned once: append returns the same head, or a new one for an empty list.
  auto append = [&headers](const char* line) {
    if (curl_slist* head = curl_slist_append(headers.get(), line)) {
      (void)headers.release();
      // Released first because reset frees the pointer it held, and after the first append that is
      // the same head as the new one.
      headers.reset(head);
    }
  };
  bool hasContentType = false;
  for (const auto& [name, value] : request.headers) {
    if (text::asciiEqualIgnoringCase(name, "Content-Type")) hasContentType = true;
    // To libcurl a line ending in a bare colon means leave this header out, while a semicolon
    // means send it empty, so X-Note without a value becomes "X-Note;".
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    append(line.c_str());
  }
  // Keeps libcurl from adding Expect: 100-continue to larger uploads and waiting for the interim
  // answer.
  append("Expect:");
  if (!hasContentType) append("Content-Type:");

  const std::string method = request.method.empty() ? std::string("GET") : request.method;
  // Zero and negative timeouts become 60 seconds. The cap of one day keeps the product below at
  // 86,400,000, which fits a 32-bit long.
  const double timeoutSeconds =
      request.timeout.count() > 0 ? std::min(request.timeout.count(), 86400.0) : 60.0;
  // At least 1, because libcurl takes 0 as no limit and 0.0004 s would truncate to 0 ms.
  const long timeoutMs = std::max(1L, static_cast<long>(timeoutSeconds * 1000.0));
  const char* caFile = std::getenv("TARVO_RELAY_CA_FILE");

  curl_easy_setopt(curl, CURLOPT_SHARE, shared.share);
  curl_easy_setopt(curl, CURLOPT_URL, urlText.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for timeouts, which does not go together with sends on
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  // Progress calls are off by default; without this line onProgress would not run and a transfer
  // under way could not be cancelled.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  if (caFile != nullptr && *caFile != '\0') {
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &addDevelopmentCA);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, caFile);
  }

  if (method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    // Tells libcurl to expect no body; changing just the method name would leave it waiting for
    // one.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    if (method == "POST") {
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
    } else {
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    // With the size given, a body that contains NUL bytes is sent whole instead of being measured
    // as a C string.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    // libcurl does not copy the body, so request.body must stay unchanged until perform returns.
    // An empty vector may have a null data(), which would make libcurl ask a read callback for the
    // body.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS,
                     request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
  }

  CURLcode rc = curl_easy_perform(curl);

  // Read before rc is judged, so connections opened by a failed transfer count too; a reused
  // connection adds 0.
  long opened = 0;
  curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &opened);
  shared.connectionsOpened.fetch_add(opened);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  long osErrno = 0;
  curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);

  if (rc != CURLE_OK) {
    // The line gives the method, result code and errno but leaves out headers and body, which can
    // carry tokens.
    TARVO_LOG(relay, "curl_easy_perform ", method, ": curl code ", static_cast<int>(rc), " (",
              curl_easy_strerror(rc), "), errno ", osErrno);
    // A stop can coincide with another failure, such as a timeout; the caller who cancelled still
    // gets cancelled.
    if (rc == CURLE_ABORTED_BY_CALLBACK || request.cancellation.stop_requested())
      return std::unexpected(transportFailure(urlError::cancelled));
    return std::unexpected(transportFailure(urlErrorCodeForCurlResult(rc, osErrno)));
  }
  // libcurl reports 0 when it received no status, and that ends here as malformed. An HTTP error
  // such as 404 or 500 passes as a normal answer for the caller to judge.
  if (status < 100 || status > 999) {
    TARVO_LOG(relay, "no HTTP status in the answer (", status, ")");
    return std::unexpected(RelayError::malformed());
  }

  RelayAnswer answer;
  answer.body = std::move(transfer.body);
  answer.response.statusCode = static_cast<int>(status);
  answer.response.headerFields = std::move(transfer.headers);
  answer.response.url = request.url;
  return answer;
}

}  // namespace tarvo
