#pragma once
// The two wire protocols of Chrome's DevTools endpoint on the loopback interface: one plain
// HTTP/1.1 GET and a WebSocket (RFC 6455) for text messages. Blocking, each step bounded by a
// deadline, sizes capped; only ever 127.0.0.1.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "support/Fd.h"

namespace tarvo::chrome {

using Deadline = std::chrono::steady_clock::time_point;

struct WireFailure {
  enum class Kind {
    refused,     // nothing listens on the port
    timedOut,    // the deadline passed
    httpStatus,  // the endpoint answered with a status we cannot use
    closed,      // the peer closed or reset the connection
    protocol,    // the peer broke the protocol or a size cap
  };
  Kind kind = Kind::protocol;
  int status = 0;  // httpStatus only
  std::string detail;
};

struct HttpResponse {
  int status = 0;
  std::string body;
};

// GET `path` from 127.0.0.1:`port`; the body is capped at `maxBody` bytes.
std::expected<HttpResponse, WireFailure> httpGet(std::uint16_t port, std::string_view path, Deadline deadline,
                                                 std::size_t maxBody);

class WebSocketClient {
 public:
  WebSocketClient(WebSocketClient&& other) noexcept = default;
  WebSocketClient& operator=(WebSocketClient&& other) noexcept = default;

  // Opens ws://127.0.0.1:`port``path`. A refused upgrade answers `httpStatus` with the status.
  static std::expected<WebSocketClient, WireFailure> open(std::uint16_t port, std::string_view path,
                                                          Deadline deadline);
  std::expected<void, WireFailure> sendText(std::string_view message, Deadline deadline);
  // The next whole text message (fragments joined, pings answered), at most `maxSize` bytes.
  std::expected<std::string, WireFailure> receiveText(Deadline deadline, std::size_t maxSize);

 private:
  explicit WebSocketClient(fd::UniqueFd fd) : fd_(std::move(fd)) {}
  std::expected<void, WireFailure> sendFrame(std::uint8_t opcode, std::string_view payload,
                                             Deadline deadline);
  std::expected<void, WireFailure> fill(std::size_t count, Deadline deadline);

  fd::UniqueFd fd_;
  std::string buffer_;  // received bytes not yet consumed
};

}  // namespace tarvo::chrome
