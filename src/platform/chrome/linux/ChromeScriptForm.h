#pragma once
// Recognises the two AppleScript texts the product sends to Chrome and recovers the JavaScript
// each one wraps. Anything else is not a script this system can run.
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::chrome {

struct ChromeScriptForm {
  enum class Kind {
    evaluateWithTab,  // answers {script result, tab URL, tab title}
    evaluateOnly,     // answers {script result}
  };
  Kind kind = Kind::evaluateOnly;
  std::string javascript;
  bool operator==(const ChromeScriptForm&) const = default;

  static std::optional<ChromeScriptForm> parse(std::string_view source);
  // The body of an AppleScript string literal (between its quotes); none when it holds an
  // unescaped quote or an escape AppleScript does not know.
  static std::optional<std::string> unescapeLiteral(std::string_view body);
};

}  // namespace tarvo::chrome
