#pragma once
// Inline markdown of one help paragraph: emphasis, strong, inline code, links and strike-through.
// White space and line breaks stay exactly as written and block syntax ("- ", "1. ", "> ") is
// ordinary text. Syntax that does not complete (an unclosed link, a lone "*") stays as typed.
#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

namespace tarvo {

struct InlineSpan {
  enum Style : std::uint8_t { emphasis = 1, strong = 2, code = 4, strikethrough = 8 };

  QString text;
  std::uint8_t styles = 0;  // Style bits
  QString link;             // empty: not a link

  bool operator==(const InlineSpan&) const = default;
};

namespace InlineMarkdown {

// Paragraphs longer than this are not parsed (shown as plain text).
inline constexpr qsizetype kMaxLength = 16 * 1024;

// The paragraph as runs of one style each; none when it cannot be parsed.
std::optional<std::vector<InlineSpan>> parse(const QString& paragraph);
// Rich text for a label: every character escaped, line breaks and runs of spaces kept.
QString html(const std::vector<InlineSpan>& spans);
// The text alone.
QString plainText(const std::vector<InlineSpan>& spans);

}  // namespace InlineMarkdown
}  // namespace tarvo
