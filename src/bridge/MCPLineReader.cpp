/*
 * Hands out lines from a descriptor that is read in large chunks; whatever follows a line feed
 * waits in `buffer_` for later calls.
 */
#include "bridge/MCPLineReader.h"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "support/Fd.h"

namespace tarvo::bridge {

namespace {
constexpr std::size_t kReadChunk = 65536;
}

std::optional<std::string> MCPLineReader::readLine() {
  // Only the bytes appended by the latest read can hold the next LF.
  std::size_t searchFrom = 0;
  std::array<char, kReadChunk> scratch;
  for (;;) {
    const auto lf = buffer_.find('\n', searchFrom);
    if (lf != std::string::npos) {
      std::string line = buffer_.substr(0, std::min(lf, maxLineBytes_));
      buffer_.erase(0, lf + 1);
      return line;
    }
    // With a limit of 4, "abcdef" shrinks to "abcd"; a later "gh\n" is appended, and the line
    // still comes back as "abcd".
    if (buffer_.size() > maxLineBytes_) buffer_.resize(maxLineBytes_);
    searchFrom = buffer_.size();
    const ssize_t n = fd::readSome(fd_, scratch.data(), scratch.size());
    if (n <= 0) {
      if (buffer_.empty()) return std::nullopt;
      std::string rest;
      rest.swap(buffer_);
      return rest;
    }
    buffer_.append(scratch.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace tarvo::bridge
