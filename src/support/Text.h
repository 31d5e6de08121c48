#pragma once
// Unicode text helpers. Every string is UTF-8; counts follow what a user sees (grapheme clusters)
// or what the wire format counts (UTF-16 code units, UTF-8 bytes), as each caller names.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::text {

// Invalid UTF-8 sequences replaced by U+FFFD; valid input is returned unchanged.
std::string sanitizeUtf8(std::string_view s);
bool isValidUtf8(std::string_view s);

// Extended grapheme clusters (ICU), i.e. user-perceived characters.
std::size_t graphemeCount(std::string_view s);
// Counting stops once `limit` is reached, so long texts are not walked to the end.
std::size_t graphemeCountUpTo(std::string_view s, std::size_t limit);
std::vector<std::string_view> graphemes(std::string_view s);
// The first `n` grapheme clusters.
std::string graphemePrefix(std::string_view s, std::size_t n);
// Code points that join the grapheme cluster of any neighbour but a control character: the one
// before them (Extend, ZWJ, SpacingMark) or the one after them (Prepend).
bool joinsPreviousCharacter(char32_t c);
bool joinsNextCharacter(char32_t c);

std::size_t utf16Length(std::string_view s);
// The longest prefix of at most `units` UTF-16 code units that does not split a surrogate pair.
std::string utf16Prefix(std::string_view s, std::size_t units);

// U+000A, U+000B, U+000C, U+000D, U+0085, U+2028, U+2029 (CR LF is one line break).
bool isLineBreak(char32_t c);
// Unicode White_Space without the line breaks.
bool isWhitespace(char32_t c);
bool isWhitespaceOrLineBreak(char32_t c);
// The text before its first line break (CR LF counts as one).
std::string firstLine(std::string_view s);
// Splits at every line break (CR LF counted once); keeps empty lines.
std::vector<std::string_view> splitLines(std::string_view s);
std::string trimWhitespace(std::string_view s);             // white space only
std::string trimWhitespaceAndNewlines(std::string_view s);  // white space and line breaks
// Every line-break character (CR LF as one) replaced by `replacement`.
std::string replaceLineBreaks(std::string_view s, std::string_view replacement);

// A-Z lowered and nothing else, whatever the locale: for names protocols compare without case.
std::string asciiLower(std::string_view s);
bool asciiEqualIgnoringCase(std::string_view a, std::string_view b);

// Full Unicode lower-casing (root locale).
std::string lowercased(std::string_view s);
std::string nfc(std::string_view s);
bool nfcEqual(std::string_view a, std::string_view b);

// Decoding helpers for code that walks code points.
std::u32string toUtf32(std::string_view s);
std::string fromUtf32(std::u32string_view s);
std::u16string toUtf16(std::string_view s);
std::string fromUtf16(std::u16string_view s);

}  // namespace tarvo::text
