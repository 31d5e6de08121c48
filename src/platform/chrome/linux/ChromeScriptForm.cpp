#include "platform/chrome/linux/ChromeScriptForm.h"

namespace tarvo::chrome {

namespace {

constexpr std::string_view kTell = "tell application \"Google Chrome\"\n";
constexpr std::string_view kEnd = "\nend tell";

struct Shape {
  ChromeScriptForm::Kind kind;
  std::string_view head;  // after the tell line, up to the literal's opening quote
  std::string_view tail;  // from the literal's closing quote, up to the end line
};

constexpr Shape kShapes[] = {
    {ChromeScriptForm::Kind::evaluateWithTab,
     "    set jsResult to execute front window's active tab javascript \"",
     "\"\n    set tabURL to URL of active tab of front window\n    set tabTitle to title of active "
     "tab of front window\n    return {jsResult, tabURL, tabTitle}"},
    {ChromeScriptForm::Kind::evaluateOnly, "    return execute front window's active tab javascript \"",
     "\""},
};

bool consumePrefix(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

bool consumeSuffix(std::string_view& s, std::string_view suffix) {
  if (!s.ends_with(suffix)) return false;
  s.remove_suffix(suffix.size());
  return true;
}

}  // namespace

std::optional<std::string> ChromeScriptForm::unescapeLiteral(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == body.size()) return std::nullopt;
    switch (body[i]) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::optional<ChromeScriptForm> ChromeScriptForm::parse(std::string_view source) {
  if (!consumePrefix(source, kTell) || !consumeSuffix(source, kEnd)) return std::nullopt;
  for (const auto& shape : kShapes) {
    std::string_view body = source;
    if (!consumePrefix(body, shape.head) || !consumeSuffix(body, shape.tail)) continue;
    auto javascript = unescapeLiteral(body);
    if (!javascript) return std::nullopt;
    return ChromeScriptForm{shape.kind, std::move(*javascript)};
  }
  return std::nullopt;
}

}  // namespace tarvo::chrome
