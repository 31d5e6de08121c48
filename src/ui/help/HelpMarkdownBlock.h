#pragma once
// One paragraph of the bundled help guide: a heading ("#" characters, a space, the text) or a body
// paragraph whose inline markdown is rendered when shown. Paragraphs are separated by blank lines
// (LF LF) only; nothing else of block markdown is understood, so list markers stay literal.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

struct HelpMarkdownBlock {
  class Kind {
   public:
    // `level`: the number of leading "#" characters, 1 or more.
    static Kind heading(std::size_t level) { return Kind(level); }
    static Kind body() { return Kind(0); }
    bool isHeading() const { return level_ > 0; }
    std::size_t level() const { return level_; }  // 0 for body
    bool operator==(const Kind&) const = default;

   private:
    explicit Kind(std::size_t level) : level_(level) {}
    std::size_t level_;
  };

  Kind kind = Kind::body();
  std::string text;

  bool operator==(const HelpMarkdownBlock&) const = default;

  // The guide's paragraphs in order; blank paragraphs are dropped.
  static std::vector<HelpMarkdownBlock> parse(std::string_view text);
  // One trimmed, non-empty paragraph. A heading keeps the line breaks inside it.
  static HelpMarkdownBlock block(std::string_view paragraph);
};

}  // namespace tarvo
