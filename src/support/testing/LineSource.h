#pragma once
// Test support: reads lines from one descriptor (a socket or a pipe), every wait bounded so a lost
// reply fails a test instead of hanging it.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "support/Fd.h"

namespace tarvo::testing {

class LineSource {
 public:
  using Clock = std::chrono::steady_clock;
  explicit LineSource(int fd, Clock::duration bound = std::chrono::seconds(20)) : fd_(fd), bound_(bound) {}

  // The next line without its LF; none at the end of the stream or when the bound passes.
  std::optional<std::string> readLine() {
    const auto deadline = Clock::now() + bound_;
    for (;;) {
      if (auto lf = buffer_.find('\n'); lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return line;
      }
      if (!fill(deadline)) return std::nullopt;
    }
  }
  // Everything up to the end of the stream; none when the bound passes first.
  std::optional<std::string> readToEnd() {
    const auto deadline = Clock::now() + bound_;
    while (!eof_) {
      if (!fill(deadline) && !eof_) return std::nullopt;
    }
    std::string all;
    all.swap(buffer_);
    return all;
  }
  // True when the other side closed with nothing more to read.
  bool atEnd() {
    const auto deadline = Clock::now() + bound_;
    while (!eof_ && buffer_.empty()) {
      if (!fill(deadline)) break;
    }
    return eof_ && buffer_.empty();
  }

 private:
  bool fill(Clock::time_point deadline) {
    if (eof_) return false;
    pollfd p{fd_, POLLIN, 0};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (ms <= 0 || ::poll(&p, 1, static_cast<int>(ms)) <= 0) return false;
    char chunk[65536];
    const ssize_t n = fd::readSome(fd_, chunk, sizeof chunk);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  int fd_;
  Clock::duration bound_;
  std::string buffer_;
  bool eof_ = false;
};

}  // namespace tarvo::testing
