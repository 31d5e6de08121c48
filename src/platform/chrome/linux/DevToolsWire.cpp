#include "platform/chrome/linux/DevToolsWire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QCryptographicHash>

#include "support/Base64.h"
#include "support/Crypto.h"
#include "support/Text.h"

namespace tarvo::chrome {

namespace {

// Tested only while the blank line that ends the headers has not arrived, so body bytes read along
// with a complete head do not count against it.
constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
// Fixed by the WebSocket standard (RFC 6455); both sides must use exactly this text or the accept
// values differ.
constexpr std::string_view kWebSocketGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

WireFailure failure(WireFailure::Kind kind, std::string detail, int status = 0) {
  return WireFailure{kind, status, std::move(detail)};
}

WireFailure timedOut() {
  return failure(WireFailure::Kind::timedOut, "no answer from Chrome in time");
}

// Milliseconds left before the deadline for poll(2); 0 when it has passed.
int remainingMs(Deadline deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  // The cast above drops the fraction, so one is added to keep poll from waking just before the
  // deadline: 2.7 ms left becomes 2, then 3. The cap keeps a distant deadline within poll's int
  // argument.
  return static_cast<int>(std::min<std::int64_t>(left.count() + 1, std::numeric_limits<int>::max()));
}

// Waits until `fd` is ready for `events`; false when the deadline passed first.
bool waitReady(int fd, short events, Deadline deadline) {
  for (;;) {
    // Recomputed on each pass, so a signal or an early wake-up does not restart the full wait.
    const int ms = remainingMs(deadline);
    if (ms == 0) return false;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, ms);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return true;  // the following call reports the error
  }
}

// Starts the connect, waits for its outcome if it is still pending, and returns the owned
// descriptor. A refused connection gets its own kind, so callers can tell "nobody listens on this
// port" from other errors.
std::expected<fd::UniqueFd, WireFailure> connectLoopback(std::uint16_t port, Deadline deadline) {
  // Non-blocking mode is what lets the deadline work: calls that would block return at once and
  // the waiting happens in waitReady. SOCK_CLOEXEC keeps the descriptor out of programs started
  // later through exec.
  fd::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket) return std::unexpected(failure(WireFailure::Kind::closed, std::strerror(errno)));
  const int fd = socket.get();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (r < 0 && errno != EINPROGRESS && errno != EINTR) {
    if (errno == ECONNREFUSED)
      return std::unexpected(failure(WireFailure::Kind::refused, "connection refused"));
    return std::unexpected(failure(WireFailure::Kind::closed, std::strerror(errno)));
  }
  // After EINPROGRESS or EINTR the connect carries on in the background. Writability only says
  // that it has finished, not that it succeeded, so the result has to be read from SO_ERROR.
  if (r < 0) {
    if (!waitReady(fd, POLLOUT, deadline)) return std::unexpected(timedOut());
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) error = errno;
    if (error == ECONNREFUSED)
      return std::unexpected(failure(WireFailure::Kind::refused, "connection refused"));
    if (error != 0) return std::unexpected(failure(WireFailure::Kind::closed, std::strerror(error)));
  }
  // Small requests and frames go out at once instead of waiting to be merged with later data. The
  // result is ignored because the connection works without the option.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return socket;
}

// Sends first and waits only when the socket is full. On failure part of the data may already be
// on its way, so the same bytes cannot simply be sent again on this connection.
std::expected<void, WireFailure> sendAll(int fd, std::string_view data, Deadline deadline) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // could end the process.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!waitReady(fd, POLLOUT, deadline)) return std::unexpected(timedOut());
      continue;
    }
    return std::unexpected(failure(WireFailure::Kind::closed, "Chrome closed the connection"));
  }
  return {};
}

// Appends what arrives to `buffer`; 0 at end of stream.
std::expected<std::size_t, WireFailure> receiveSome(int fd, std::string& buffer, Deadline deadline) {
  char chunk[64 * 1024];
  for (;;) {
    // Reading comes before waiting, so data that has already arrived is returned even if the
    // deadline has just passed.
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n >= 0) {
      buffer.append(chunk, static_cast<std::size_t>(n));
      return static_cast<std::size_t>(n);
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      if (!waitReady(fd, POLLIN, deadline)) return std::unexpected(timedOut());
      continue;
    }
    return std::unexpected(failure(WireFailure::Kind::closed, "Chrome reset the connection"));
  }
}

struct ResponseHead {
  int status = 0;
  std::string headers;  // header lines, lower-cased names, each ending in "\r\n"
};

// Returns the first header with this name, without the blanks around its value, or nullopt. Names
// are compared without regard to case, and lines without a colon are skipped.
std::optional<std::string> headerValue(const std::string& headers, std::string_view name) {
  std::size_t at = 0;
  while (at < headers.size()) {
    const std::size_t end = headers.find("\r\n", at);
    const std::string_view line(headers.data() + at, (end == std::string::npos ? headers.size() : end) - at);
    at = end == std::string::npos ? headers.size() : end + 2;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !text::asciiEqualIgnoringCase(line.substr(0, colon), name))
      continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return std::string(value);
  }
  return std::nullopt;
}

// Reads the status line and headers; what follows them stays in `buffer`.
std::expected<ResponseHead, WireFailure> readHead(int fd, std::string& buffer, Deadline deadline) {
  std::size_t end;
  while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (buffer.size() > kMaxHeaderBytes) {
      return std::unexpected(failure(WireFailure::Kind::protocol, "Chrome's response headers are too long"));
    }
    auto n = receiveSome(fd, buffer, deadline);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return std::unexpected(failure(WireFailure::Kind::closed, "Chrome closed the connection"));
  }
  // Keeps the first "\r\n" of the blank line so that the last header line is terminated too; the
  // erase then drops all four bytes, leaving `buffer` at the first byte after the head.
  const std::string head = buffer.substr(0, end + 2);
  buffer.erase(0, end + 4);
  // "HTTP/1.1 200 OK"
  if (!head.starts_with("HTTP/1.") || head.size() < 12 || head[8] != ' ') {
    return std::unexpected(failure(WireFailure::Kind::protocol, "Chrome's answer is not HTTP"));
  }
  int status = 0;
  // In "HTTP/1.1 200 OK" the digits sit at indexes 9 to 11, giving 2, 20, 200. The size check
  // above makes these reads valid.
  for (std::size_t i = 9; i < 12; ++i) {
    if (head[i] < '0' || head[i] > '9') {
      return std::unexpected(failure(WireFailure::Kind::protocol, "Chrome's answer has no status"));
    }
    status = status * 10 + (head[i] - '0');
  }
  const std::size_t firstLineEnd = head.find("\r\n");
  return ResponseHead{status, head.substr(firstLineEnd + 2)};
}

// Accepts plain decimal digits only: a sign, a blank or a list such as "5, 5" gives nullopt.
// Eighteen digits stay below 2^63, so the sum cannot overflow a 64-bit size_t.
std::optional<std::size_t> parseLength(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

// Computes the Sec-WebSocket-Accept value a server must return: the base64 of the SHA-1 over the
// key and the GUID. The key goes in as its base64 text, not as the random bytes behind it.
std::string acceptFor(std::string_view key) {
  const QByteArray input = QByteArray::fromStdString(std::string(key) + std::string(kWebSocketGuid));
  const QByteArray digest = QCryptographicHash::hash(input, QCryptographicHash::Sha1);
  return base64::encode(Bytes(digest.begin(), digest.end()));
}

// The path is pasted into the request line, so a space or line break in it would end the path
// early or start a new header. Control characters, DEL and non-ASCII bytes are refused as well.
bool safeRequestPath(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.size() > 2048) return false;
  return std::all_of(path.begin(), path.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

}  // namespace

// Returns the body with whatever status Chrome sent; a 404 is a successful result here, so callers
// must look at the status. The body is never larger than `maxBody`.
std::expected<HttpResponse, WireFailure> httpGet(std::uint16_t port, std::string_view path, Deadline deadline,
                                                 std::size_t maxBody) {
  if (!safeRequestPath(path))
    return std::unexpected(failure(WireFailure::Kind::protocol, "bad request path"));
  auto connected = connectLoopback(port, deadline);
  if (!connected) return std::unexpected(connected.error());
  const fd::UniqueFd socket = std::move(*connected);
  std::string request = "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nAccept: application/json\r\nConnection: close\r\n\r\n";
  if (auto sent = sendAll(socket.get(), request, deadline); !sent) return std::unexpected(sent.error());

  std::string buffer;
  auto head = readHead(socket.get(), buffer, deadline);
  if (!head) return std::unexpected(head.error());
  // The loop below finds the end of a body only by its length or by the end of the stream, so any
  // transfer encoding is refused.
  if (headerValue(head->headers, "transfer-encoding")) {
    return std::unexpected(failure(WireFailure::Kind::protocol, "Chrome sent a chunked body"));
  }
  std::optional<std::size_t> length;
  if (auto text = headerValue(head->headers, "content-length")) {
    length = parseLength(*text);
    if (!length) return std::unexpected(failure(WireFailure::Kind::protocol, "Chrome sent a bad length"));
    if (*length > maxBody)
      return std::unexpected(failure(WireFailure::Kind::protocol, "Chrome's answer is too big"));
  }
  for (;;) {
    // Surplus bytes are cut off: with a length of 10 and 12 bytes read, 10 are returned. A length
    // of 0 finishes without another read.
    if (length && buffer.size() >= *length) {
      buffer.resize(*length);
      break;
    }
    if (buffer.size() > maxBody)
      return std::unexpected(failure(WireFailure::Kind::protocol, "Chrome's answer is too big"));
    auto n = receiveSome(socket.get(), buffer, deadline);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) {
      // Without a length, the end of the stream marks the end of the body, which the "Connection:
      // close" request asks for. With one, it means bytes are missing.
      if (length) return std::unexpected(failure(WireFailure::Kind::closed, "Chrome's answer was cut short"));
      break;
    }
  }
  return HttpResponse{head->status, std::move(buffer)};
}

// ---- WebSocket ----

std::expected<WebSocketClient, WireFailure> WebSocketClient::open(std::uint16_t port, std::string_view path,
                                                                  Deadline deadline) {
  if (!safeRequestPath(path))
    return std::unexpected(failure(WireFailure::Kind::protocol, "bad WebSocket path"));
  auto nonce = crypto::randomBytes(16);
  if (!nonce) return std::unexpected(failure(WireFailure::Kind::protocol, "no random bytes"));
  const std::string key = base64::encode(*nonce);

  auto connected = connectLoopback(port, deadline);
  if (!connected) return std::unexpected(connected.error());
  WebSocketClient client(std::move(*connected));
  // No Origin header: Chrome accepts origin-less clients and refuses unknown origins.
  const std::string request = "GET " + std::string(path) +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                              "\r\nSec-WebSocket-Version: 13\r\n\r\n";
  if (auto sent = sendAll(client.fd_.get(), request, deadline); !sent) return std::unexpected(sent.error());
  // Chrome may send frames right behind the handshake response. Reading into `buffer_` keeps them
  // for the first receiveText call.
  auto head = readHead(client.fd_.get(), client.buffer_, deadline);
  if (!head) return std::unexpected(head.error());
  if (head->status != 101) {
    return std::unexpected(failure(WireFailure::Kind::httpStatus,
                                   "Chrome refused the WebSocket (HTTP " + std::to_string(head->status) + ")",
                                   head->status));
  }
  const auto accept = headerValue(head->headers, "sec-websocket-accept");
  // A matching value shows that the peer processed this very key as a WebSocket handshake, rather
  // than sending a 101 for some other reason.
  if (!accept || *accept != acceptFor(key)) {
    return std::unexpected(failure(WireFailure::Kind::protocol, "Chrome's WebSocket handshake is invalid"));
  }
  return client;
}

// Builds one complete, masked frame and sends it. The final bit is always set, so a message is
// never split over several frames.
std::expected<void, WireFailure> WebSocketClient::sendFrame(std::uint8_t opcode, std::string_view payload,
                                                            Deadline deadline) {
  std::string frame;
  // The largest header is 14 bytes: 2 fixed, 8 of extended length and 4 of mask.
  frame.reserve(payload.size() + 14);
  frame += static_cast<char>(0x80 | opcode);
  const std::uint64_t size = payload.size();
  // The length takes the shortest form, high byte first, with 0x80 marking the payload as masked.
  // 5 bytes give 0x85; 300 bytes give 0xFE 0x01 0x2C.
  if (size < 126) {
    frame += static_cast<char>(0x80 | size);
  } else if (size <= 0xffff) {
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>(size >> 8);
    frame += static_cast<char>(size & 0xff);
  } else {
    frame += static_cast<char>(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((size >> shift) & 0xff);
  }
  // The protocol requires clients to mask what they send, with a new unpredictable mask for each
  // frame. The server undoes it by applying the same XOR.
  auto mask = crypto::randomBytes(4);
  if (!mask) return std::unexpected(failure(WireFailure::Kind::protocol, "no random bytes"));
  frame.append(mask->begin(), mask->end());
  for (std::size_t i = 0; i < payload.size(); ++i) {
    frame += static_cast<char>(payload[i] ^ static_cast<char>((*mask)[i % 4]));
  }
  return sendAll(fd_.get(), frame, deadline);
}

std::expected<void, WireFailure> WebSocketClient::sendText(std::string_view message, Deadline deadline) {
  return sendFrame(0x1, message, deadline);
}

// Makes sure `buffer_` holds at least `count` bytes, counted from its start and including those
// already there. It may read more, and it consumes nothing.
std::expected<void, WireFailure> WebSocketClient::fill(std::size_t count, Deadline deadline) {
  while (buffer_.size() < count) {
    auto n = receiveSome(fd_.get(), buffer_, deadline);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return std::unexpected(failure(WireFailure::Kind::closed, "Chrome closed the connection"));
  }
  return {};
}

// Reads frames until a text or binary message is complete, joining fragments and answering pings
// along the way. Bytes leave `buffer_` only when a whole frame is present, so a timeout in the
// middle of a frame leaves that frame intact for the next call.
std::expected<std::string, WireFailure> WebSocketClient::receiveText(Deadline deadline, std::size_t maxSize) {
  std::string message;
  bool inMessage = false;
  for (;;) {
    if (auto ok = fill(2, deadline); !ok) return std::unexpected(ok.error());
    const auto b0 = static_cast<std::uint8_t>(buffer_[0]);
    const auto b1 = static_cast<std::uint8_t>(buffer_[1]);
    const bool fin = (b0 & 0x80) != 0;
    const std::uint8_t opcode = b0 & 0x0f;
    // The reserved bits belong to extensions, and open() asks for none. Frames from a server must
    // not be masked.
    if ((b0 & 0x70) != 0 || (b1 & 0x80) != 0) {
      return std::unexpected(failure(WireFailure::Kind::protocol, "Chrome sent an invalid WebSocket frame"));
    }
    std::size_t headerSize = 2;
    std::uint64_t size = b1 & 0x7f;
    if (size == 126) {
      headerSize = 4;
      if (auto ok = fill(headerSize, deadline); !ok) return std::unexpected(ok.error());
      size =
          (std::uint64_t{static_cast<std::uint8_t>(buffer_[2])} << 8) | static_cast<std::uint8_t>(buffer_[3]);
    } else if (size == 127) {
      headerSize = 10;
      if (auto ok = fill(headerSize, deadline); !ok) return std::unexpected(ok.error());
      size = 0;
      for (std::size_t i = 2; i < 10; ++i) size = (size << 8) | static_cast<std::uint8_t>(buffer_[i]);
    }
    const bool control = (opcode & 0x08) != 0;
    // The protocol limits control frames to 125 bytes and forbids splitting them.
    if (control && (size > 125 || !fin)) {
      return std::unexpected(failure(WireFailure::Kind::protocol, "Chrome sent an invalid control frame"));
    }
    // The frame's size is tested alone first, so that a huge 64-bit value cannot wrap the sum.
    // Both tests run before the payload is read, so an oversized frame is refused without
    // buffering it.
    if (size > maxSize || message.size() + size > maxSize) {
      return std::unexpected(failure(WireFailure::Kind::protocol, "Chrome's message is too big"));
    }
    if (auto ok = fill(headerSize + size, deadline); !ok) return std::unexpected(ok.error());
    std::string payload = buffer_.substr(headerSize, size);
    buffer_.erase(0, headerSize + size);

    switch (opcode) {
      case 0x9:  // ping
        // `continue` skips the `fin` test after the switch. Control frames have that bit set and
        // may arrive between two fragments, so a `break` here would return an unfinished message.
        if (auto ok = sendFrame(0xA, payload, deadline); !ok) return std::unexpected(ok.error());
        continue;
      case 0xA:  // pong
        continue;
      case 0x8:  // close
        return std::unexpected(failure(WireFailure::Kind::closed, "Chrome closed the WebSocket"));
      case 0x1:
      case 0x2:
        if (inMessage) {
          return std::unexpected(
              failure(WireFailure::Kind::protocol, "Chrome interleaved WebSocket messages"));
        }
        inMessage = true;
        message = std::move(payload);
        break;
      case 0x0:
        if (!inMessage) {
          return std::unexpected(
              failure(WireFailure::Kind::protocol, "Chrome sent a stray continuation frame"));
        }
        message += payload;
        break;
      default:
        return std::unexpected(
            failure(WireFailure::Kind::protocol, "Chrome sent an unknown WebSocket frame"));
    }
    // Only data frames get here. Without the final bit, the loop goes on to collect continuation
    // frames.
    if (fin) return message;
  }
}

}  // namespace tarvo::chrome
