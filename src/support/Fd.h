#pragma once
// File descriptors: one owner and one rule for whole reads and writes. Header only, so that
// tarvo-mcp can use it without linking the application's libraries.
//
// The rule: an interrupted call (EINTR) is retried; any other failure, EAGAIN included (a send
// timeout ran out, or a non-blocking descriptor is full), ends the attempt.
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarvo::fd {

// Owns one descriptor and closes it once; -1 owns nothing.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  // Closes what is owned, then owns `fd`.
  void reset(int fd = -1) {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
  }
  // Hands the descriptor over without closing it; for a caller that must see close's result.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

enum class WriteVia {
  write,         // write(2)
  sendNoSignal,  // send(2) with MSG_NOSIGNAL: a peer that has gone fails the call, not the process
};

// Every byte written, or false (a call that takes nothing counts as a failure).
inline bool writeAll(int fd, std::string_view bytes, WriteVia via = WriteVia::write) {
  while (!bytes.empty()) {
    const ssize_t n = via == WriteVia::sendNoSignal ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                                    : ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// One read(2), retried while interrupted: what read returns otherwise.
inline ssize_t readSome(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Reads until `size` bytes or the end; false on a failed read. `got` says how many arrived.
inline bool readFully(int fd, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = readSome(fd, buffer + got, size - got);
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Everything up to the end; no value on a failed read or past `maxBytes` (one byte more is asked
// for, which tells a file that grew while being read). `expectedBytes` is reserved up front so a
// large buffer is not regrown.
inline std::optional<std::string> readAll(int fd, std::size_t maxBytes = std::string::npos,
                                          std::size_t expectedBytes = 0) {
  std::string out;
  if (expectedBytes > 0) out.reserve(std::min(expectedBytes, maxBytes));
  char buffer[65536];
  for (;;) {
    const std::size_t room = maxBytes - out.size();
    const std::size_t want = room < sizeof buffer ? room + 1 : sizeof buffer;
    const ssize_t n = readSome(fd, buffer, want);
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > maxBytes) return std::nullopt;
  }
}

}  // namespace tarvo::fd
