#pragma once
// Looks at JSON as text, for what a parsed value no longer tells. Header only, so that tarvo-mcp can
// use it without linking the application's libraries.
#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

namespace tarvo::jsontext {

// True when the brackets outside strings in `text` nest deeper than `limit`. Checked on text from
// outside before it is parsed: the parser is iterative, but copying, comparing or writing the
// parsed value recurses once per level, so a deep enough value overflows the stack long after it
// was read.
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

namespace detail {

inline bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Just past the string that opens at `i`.
inline std::size_t stringEnd(std::string_view json, std::size_t i) {
  for (++i; i < json.size() && json[i] != '"'; ++i) {
    if (json[i] == '\\') ++i;
  }
  return std::min(i + 1, json.size());
}

// Just past the value that starts at `i`.
inline std::size_t valueEnd(std::string_view json, std::size_t i) {
  int depth = 0;
  while (i < json.size()) {
    const char c = json[i];
    if (c == '"') {
      i = stringEnd(json, i);
      if (depth == 0) return i;
      continue;
    }
    if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (depth == 0) return i;  // the end of the enclosing object
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || isSpace(c))) {
      return i;
    }
    ++i;
  }
  return i;
}

inline bool keyIs(std::string_view quotedKey, std::string_view name) {
  if (quotedKey.find('\\') == std::string_view::npos) {
    return quotedKey.substr(1, quotedKey.size() - 2) == name;
  }
  const auto key = nlohmann::json::parse(quotedKey, nullptr, /*allow_exceptions=*/false);
  return key.is_string() && key.get_ref<const std::string&>() == name;
}

}  // namespace detail

// Where the value of the last top-level member called `name` (the one the parser keeps) lies in
// `object`, text the JSON parser has accepted as an object: {offset, length}. A number keeps its
// spelling here, which a parsed value may not.
inline std::optional<std::pair<std::size_t, std::size_t>> memberSpan(std::string_view object,
                                                                     std::string_view name) {
  std::optional<std::pair<std::size_t, std::size_t>> found;
  std::size_t i = object.find('{');
  if (i == std::string_view::npos) return found;
  auto skipSpace = [&] {
    while (i < object.size() && detail::isSpace(object[i])) ++i;
  };
  for (++i;; ++i) {
    skipSpace();
    if (i >= object.size() || object[i] != '"') return found;
    const std::size_t keyStart = i;
    i = detail::stringEnd(object, i);
    const std::string_view key = object.substr(keyStart, i - keyStart);
    skipSpace();
    ++i;  // the colon
    skipSpace();
    const std::size_t valueStart = i;
    i = detail::valueEnd(object, i);
    if (detail::keyIs(key, name)) found = std::pair{valueStart, i - valueStart};
    skipSpace();
    if (i >= object.size() || object[i] != ',') return found;
  }
}

}  // namespace tarvo::jsontext
