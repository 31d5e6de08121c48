#pragma once
// Checked on text from outside before it is parsed: the parser is iterative, but copying,
// comparing or writing the parsed value recurses once per level, so a deep enough value overflows
// the stack long after it was read. Header only, so that tarvo-mcp can use it without linking
// the application's libraries.
#include <string_view>

namespace tarvo::jsondepth {

// True when the brackets outside strings in `text` nest deeper than `limit`.
inline bool nestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace tarvo::jsondepth
