#pragma once
// Cuts one descriptor's byte stream into LF-terminated lines.
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

namespace tarvo::bridge {

class MCPLineReader {
 public:
  explicit MCPLineReader(int fd, std::size_t maxLineBytes = std::numeric_limits<std::size_t>::max())
      : fd_(fd), maxLineBytes_(maxLineBytes) {}

  // The next line without its LF (a CR before the LF stays). At the end of the stream, or after a
  // failed read, an unterminated rest is returned once; then no value. A line longer than
  // maxLineBytes comes back cut to that length; the rest of it is read and dropped, never held.
  std::optional<std::string> readLine();

 private:
  int fd_;
  std::size_t maxLineBytes_;
  std::string buffer_;
};

}  // namespace tarvo::bridge
