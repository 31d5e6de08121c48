/*
 * Splits the guide's text at LF LF, trims each piece and classes the non-empty ones as heading or
 * body.
 */
#include "ui/help/HelpMarkdownBlock.h"

#include "support/Text.h"

namespace tarvo {

std::vector<HelpMarkdownBlock> HelpMarkdownBlock::parse(std::string_view text) {
  std::vector<HelpMarkdownBlock> blocks;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find("\n\n", start);
    // After the last separator end is npos, and substr cuts the oversized length down to the rest
    // of the text.
    const std::string part = text::trimWhitespaceAndNewlines(text.substr(start, end - start));
    if (!part.empty()) blocks.push_back(block(part));
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  return blocks;
}

HelpMarkdownBlock HelpMarkdownBlock::block(std::string_view paragraph) {
  // Serves as both the number of leading "#" characters and the index just after them: 3 for "###
  // Three".
  const std::size_t hashes = paragraph.find_first_not_of('#');
  // Only "#" characters, or "#" not followed by a space ("#tag"): ordinary text.
  if (hashes == 0 || hashes == std::string_view::npos || paragraph[hashes] != ' ')
    return {Kind::body(), std::string(paragraph)};
  return {Kind::heading(hashes), text::trimWhitespace(paragraph.substr(hashes))};
}

}  // namespace tarvo
