#pragma once
// Cuts one descriptor's byte stream into LF-terminated lines.
#include <optional>
#include <string>

namespace tarvo::bridge {

class MCPLineReader {
 public:
  explicit MCPLineReader(int fd) : fd_(fd) {}

  // The next line without its LF (a CR before the LF stays). At the end of the stream, or after a
  // failed read, an unterminated rest is returned once; then no value.
  std::optional<std::string> readLine();

 private:
  int fd_;
  std::string buffer_;
};

}  // namespace tarvo::bridge
