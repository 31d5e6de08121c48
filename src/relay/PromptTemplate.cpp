#include "relay/PromptTemplate.h"

#include <unicode/locid.h>
#include <unicode/ucasemap.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include "platform/bundle/Bundle.h"
#include "support/Paths.h"
#include "support/Text.h"

namespace tarvo {
namespace {

constexpr std::string_view kCloseTag = "{{/if}}";
constexpr std::size_t kMaxFirstNameLength = 40;

// Removes [pos, pos+len) and one line feed right after it, if there is one.
void eraseWithLineFeed(std::string& s, std::size_t pos, std::size_t len) {
  if (pos + len < s.size() && s[pos + len] == '\n') ++len;
  s.erase(pos, len);
}

}  // namespace

std::expected<std::string, PromptLoaderError> loadFramePrompt() {
  auto path = bundle::resource("frame-prompt", "txt");
  if (!path) return std::unexpected(PromptLoaderError::resourceMissing);
  auto text = paths::readFile(*path);
  if (!text || !text::isValidUtf8(*text)) return std::unexpected(PromptLoaderError::unreadable);
  return *text;
}

std::string applyPromptCondition(std::string_view templateText, std::string_view name, bool keep) {
  std::string s(templateText);
  std::string open = "{{#if " + std::string(name) + "}}";
  std::size_t openPos = s.find(open);
  if (openPos == std::string::npos) return s;
  std::size_t closePos = s.find(kCloseTag, openPos + open.size());
  if (closePos == std::string::npos) return s;
  if (keep) {
    // The closing tag goes first so that the opening tag's position stays valid.
    eraseWithLineFeed(s, closePos, kCloseTag.size());
    eraseWithLineFeed(s, openPos, open.size());
  } else {
    eraseWithLineFeed(s, openPos, closePos + kCloseTag.size() - openPos);
  }
  return s;
}

std::string renderPromptTemplate(std::string_view templateText, const PromptValues& values) {
  // Keys are matched byte-wise on UTF-8, which is the same as matching scalar values: a key
  // starts with "{" and UTF-8 is self-synchronising.
  std::string out;
  out.reserve(templateText.size());
  std::size_t i = 0;
  while (i < templateText.size()) {
    if (templateText[i] != '{') {
      out.push_back(templateText[i++]);
      continue;
    }
    bool matched = false;
    for (const auto& [key, value] : values) {
      if (!key.empty() && templateText.substr(i, key.size()) == key) {
        out += value;
        i += key.size();
        matched = true;
        break;
      }
    }
    if (!matched) out.push_back(templateText[i++]);
  }
  return out;
}

std::string promptFirstName(const std::optional<std::string>& name) {
  if (!name) return "the user";
  std::u32string s = text::toUtf32(*name);
  std::size_t start = 0;
  while (start < s.size() && text::isWhitespaceOrLineBreak(s[start])) ++start;
  if (start == s.size()) return "the user";
  std::size_t end = start;
  while (end < s.size() && !text::isWhitespaceOrLineBreak(s[end])) ++end;
  std::string first = text::fromUtf32(std::u32string_view(s).substr(start, end - start));
  if (text::graphemeCountUpTo(first, kMaxFirstNameLength + 1) > kMaxFirstNameLength) return "the user";
  return first;
}

std::string capitalizeFirstLetter(std::string_view textIn) {
  if (textIn.empty()) return std::string(textIn);
  std::u32string s = text::toUtf32(textIn);
  icu::UnicodeString first(static_cast<UChar32>(s[0]));
  // Full title-case mapping of one scalar (a leading sharp s becomes "Ss").
  first.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_NO_LOWERCASE | U_TITLECASE_NO_BREAK_ADJUSTMENT);
  std::string out;
  first.toUTF8String(out);
  out += text::fromUtf32(std::u32string_view(s).substr(1));
  return out;
}

}  // namespace tarvo
