/*
 * Handles UTF-8 text: validation and repair, counting and cutting by grapheme or UTF-16 unit, line
 * splitting, trimming, case, normalization and conversion to UTF-16 and UTF-32. The hand-written
 * scans step through the bytes with decodeOne, which moves forward even on failure, so their loops
 * end. Where they build new text, an ill-formed sequence becomes U+FFFD. ICU supplies grapheme
 * boundaries, character properties, lowercasing and NFC. Functions that return string_views point
 * into the caller's text, which must outlive them.
 */
#include "support/Text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <memory>

namespace tarvo::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i`. On an ill-formed sequence it consumes the maximal subpart
// (the Unicode-recommended practice) and reports failure.
bool decodeOne(std::string_view s, std::size_t& i, char32_t& out) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    out = b0;
    ++i;
    return true;
  }
  int need;
  char32_t cp;
  // These bounds apply to the second byte only; later bytes use the full 0x80 to 0xBF range.
  unsigned char lo = 0x80, hi = 0xBF;
  // 0xC0 and 0xC1 could only start overlong forms, so they fall to the last branch with stray
  // continuation bytes and 0xF5 and above, and one byte is consumed.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    // Below 0xA0 the value would fit in two bytes, an overlong form.
    if (b0 == 0xE0) lo = 0xA0;
    // Above 0x9F the value would be a surrogate, U+D800 to U+DFFF.
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    // Below 0x90 the value would fit in three bytes.
    if (b0 == 0xF0) lo = 0x90;
    // Above 0x8F the value would pass U+10FFFF.
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return false;
  }
  std::size_t k = i + 1;
  for (int n = 0; n < need; ++n, ++k) {
    if (k >= s.size()) {
      // A sequence cut off by the end counts as one failure: a final E2 82 is consumed whole.
      i = k;
      return false;
    }
    unsigned char b = byte(k);
    unsigned char l = n == 0 ? lo : 0x80, h = n == 0 ? hi : 0xBF;
    if (b < l || b > h) {
      // The byte that does not fit is left for the next call: E2 41 fails once, then 41 decodes as
      // "A".
      i = k;
      return false;
    }
    // Each byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  i = k;
  out = cp;
  return true;
}

// Does not check `c`: callers must pass a valid scalar, which is why fromUtf32 goes through
// validScalar and fromUtf16 replaces lone surrogates.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t validScalar(char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  return c;
}

// A grapheme break iterator over UTF-8 whose boundaries are byte offsets into `s`.
class GraphemeWalker {
 public:
  // The iterator reads `s` in place, so its bytes must stay alive as long as the walker. If a step
  // fails, ok() stays false and first() and next() must not be called.
  explicit GraphemeWalker(std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    text_ = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
    if (U_FAILURE(status)) return;
    iter_ = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_FAILURE(status)) return;
    ubrk_setUText(iter_, text_, &status);
    ok_ = U_SUCCESS(status);
  }
  ~GraphemeWalker() {
    // The iterator refers to the text, so it is closed first.
    if (iter_) ubrk_close(iter_);
    if (text_) utext_close(text_);
  }
  GraphemeWalker(const GraphemeWalker&) = delete;
  GraphemeWalker& operator=(const GraphemeWalker&) = delete;
  bool ok() const { return ok_; }
  int32_t first() { return ubrk_first(iter_); }
  int32_t next() { return ubrk_next(iter_); }

 private:
  UText* text_ = nullptr;
  UBreakIterator* iter_ = nullptr;
  bool ok_ = false;
};

std::string toUtf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

icu::UnicodeString fromUtf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// Length in bytes of the break at `i`, where `next` is the offset just after `c`. CR followed by
// LF counts as one break: with i = 3 and next = 4 the result is 2.
std::size_t lineBreakLength(std::string_view s, std::size_t i, char32_t c, std::size_t next) {
  if (c == '\r' && next < s.size() && s[next] == '\n') return next + 1 - i;
  return next - i;
}

}  // namespace

std::string sanitizeUtf8(std::string_view s) {
  if (isValidUtf8(s)) return std::string(s);
  std::string out;
  // U+FFFD takes three bytes and may replace a single one, so the output can outgrow the input.
  out.reserve(s.size() + 8);
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t start = i;
    char32_t c;
    if (decodeOne(s, i, c)) {
      out.append(s.substr(start, i - start));
    } else {
      appendUtf8(out, kReplacement);
    }
  }
  return out;
}

bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  char32_t c;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    if (!decodeOne(s, i, c)) return false;
  }
  return true;
}

std::size_t graphemeCount(std::string_view s) {
  return graphemeCountUpTo(s, static_cast<std::size_t>(-1));
}

std::size_t graphemeCountUpTo(std::string_view s, std::size_t limit) {
  if (s.empty() || limit == 0) return 0;
  // ICU reads ill-formed sequences as U+FFFD itself, so the text is not scanned beforehand.
  GraphemeWalker walker(s);
  // Without a break iterator, code points are counted instead, still held to the limit.
  if (!walker.ok()) return std::min(limit, toUtf32(s).size());
  std::size_t count = 0;
  // first() stands at offset 0; each boundary after it closes one grapheme. Stopping at the limit
  // spares walking the rest of a long text.
  walker.first();
  while (count < limit && walker.next() != UBRK_DONE) ++count;
  return count;
}

std::vector<std::string_view> graphemes(std::string_view s) {
  std::vector<std::string_view> out;
  if (s.empty()) return out;
  GraphemeWalker walker(s);
  // An empty result for non-empty text means ICU could not set up the iterator.
  if (!walker.ok()) return out;
  int32_t start = walker.first();
  for (int32_t end = walker.next(); end != UBRK_DONE; start = end, end = walker.next()) {
    out.push_back(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  }
  return out;
}

std::string graphemePrefix(std::string_view s, std::size_t n) {
  if (s.empty() || n == 0) return {};
  // Declared out here because `s` and the walker may view it until the return.
  std::string clean;
  if (!isValidUtf8(s)) {
    clean = sanitizeUtf8(s);
    s = clean;
  }
  GraphemeWalker walker(s);
  if (!walker.ok()) return {};
  walker.first();
  int32_t end = 0;
  for (std::size_t count = 0; count < n; ++count) {
    int32_t next = walker.next();
    // With fewer than `n` graphemes, `end` stays at the last boundary and the whole text is
    // returned.
    if (next == UBRK_DONE) break;
    end = next;
  }
  return std::string(s.substr(0, static_cast<std::size_t>(end)));
}

std::size_t utf16Length(std::string_view s) {
  std::size_t units = 0;
  std::size_t i = 0;
  char32_t c;
  while (i < s.size()) {
    if (!decodeOne(s, i, c)) c = kReplacement;
    // Code points from U+10000 up need a surrogate pair, hence two units.
    units += c >= 0x10000 ? 2 : 1;
  }
  return units;
}

std::string utf16Prefix(std::string_view s, std::size_t units) {
  std::string out;
  std::size_t used = 0;
  std::size_t i = 0;
  char32_t c;
  while (i < s.size()) {
    std::size_t start = i;
    bool ok = decodeOne(s, i, c);
    if (!ok) c = kReplacement;
    std::size_t width = c >= 0x10000 ? 2 : 1;
    // Stops before a code point that would not fit whole, so a pair is never split: "a" followed
    // by U+1F600 with 2 units gives "a", as 1 + 2 exceeds 2.
    if (used + width > units) break;
    used += width;
    if (ok) {
      out.append(s.substr(start, i - start));
    } else {
      appendUtf8(out, kReplacement);
    }
  }
  return out;
}

namespace {
int graphemeClusterBreak(char32_t c) {
  // Values beyond Unicode's range are not handed to ICU; they join neither neighbour.
  if (c > 0x10FFFF) return U_GCB_OTHER;
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
}
}  // namespace

bool joinsPreviousCharacter(char32_t c) {
  const int kind = graphemeClusterBreak(c);
  return kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
}

bool joinsNextCharacter(char32_t c) {
  return graphemeClusterBreak(c) == U_GCB_PREPEND;
}

bool isLineBreak(char32_t c) {
  // LF, VT, FF and CR, then NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespace(char32_t c) {
  // Line breaks have Unicode's White_Space property too; leaving them out lets trimWhitespace keep
  // them.
  if (isLineBreak(c) || c > 0x10FFFF) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool isWhitespaceOrLineBreak(char32_t c) {
  return isLineBreak(c) || isWhitespace(c);
}

std::string firstLine(std::string_view s) {
  std::size_t offset = 0;
  for (std::string_view cluster : graphemes(s)) {
    std::u32string scalars = toUtf32(cluster);
    // CR LF forms one grapheme, so looking at its first scalar is enough. `offset` is where the
    // cluster starts, which leaves the break out of the result.
    if (!scalars.empty() && isLineBreak(scalars.front())) return std::string(s.substr(0, offset));
    offset += cluster.size();
  }
  return std::string(s);
}

// The last line is added even when empty: "a\r\nb" gives "a" and "b", "a\n" gives "a" and "", and
// empty text gives one empty line.
std::vector<std::string_view> splitLines(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t lineStart = 0;
  std::size_t i = 0;
  char32_t c;
  while (i < s.size()) {
    std::size_t start = i;
    // Ill-formed bytes stay inside their line, since the results are views and cannot hold
    // repaired text.
    if (!decodeOne(s, i, c)) continue;
    if (isLineBreak(c)) {
      out.push_back(s.substr(lineStart, start - lineStart));
      // Moves past the LF of a CR LF pair, which would otherwise add an empty line.
      i = start + lineBreakLength(s, start, c, i);
      lineStart = i;
    }
  }
  out.push_back(s.substr(lineStart));
  return out;
}

namespace {

// An ill-formed sequence stops the trimming like any kept character and is repaired in the result.
// If all of `s` is dropped, `begin` reaches its end and the result is empty.
std::string trimIf(std::string_view s, bool (*drop)(char32_t)) {
  std::size_t begin = 0;
  std::size_t i = 0;
  char32_t c;
  // Leading.
  while (i < s.size()) {
    std::size_t start = i;
    if (!decodeOne(s, i, c) || !drop(c)) {
      begin = start;
      i = start;
      break;
    }
    begin = i;
  }
  // Trailing: remember the end of the last kept code point.
  std::size_t end = begin;
  i = begin;
  while (i < s.size()) {
    bool ok = decodeOne(s, i, c);
    // Dropped characters inside the text are kept, because a later kept one moves `end` past them.
    if (!ok || !drop(c)) end = i;
  }
  return sanitizeUtf8(s.substr(begin, end - begin));
}

}  // namespace

std::string trimWhitespace(std::string_view s) {
  return trimIf(s, &isWhitespace);
}

std::string trimWhitespaceAndNewlines(std::string_view s) {
  return trimIf(s, &isWhitespaceOrLineBreak);
}

std::string replaceLineBreaks(std::string_view s, std::string_view replacement) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  char32_t c;
  while (i < s.size()) {
    std::size_t start = i;
    if (!decodeOne(s, i, c)) {
      appendUtf8(out, kReplacement);
      continue;
    }
    if (isLineBreak(c)) {
      out.append(replacement);
      // Skips the whole break, so CR LF yields one replacement, not two.
      i = start + lineBreakLength(s, start, c, i);
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  return out;
}

std::string lowercased(std::string_view s) {
  icu::UnicodeString u = fromUtf8(s);
  // The root locale keeps the result independent of the user's language; Turkish rules would turn
  // "I" into a dotless i.
  u.toLower(icu::Locale::getRoot());
  return toUtf8(u);
}

// Composes equivalent spellings into one: "e" followed by U+0301 becomes U+00E9. If ICU fails, the
// text comes back repaired but not normalized.
std::string nfc(std::string_view s) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || normalizer == nullptr) return sanitizeUtf8(s);
  icu::UnicodeString u = fromUtf8(s);
  icu::UnicodeString normalized = normalizer->normalize(u, status);
  if (U_FAILURE(status)) return sanitizeUtf8(s);
  return toUtf8(normalized);
}

bool nfcEqual(std::string_view a, std::string_view b) {
  // Equal bytes need no normalization, which spares two conversions.
  return a == b || nfc(a) == nfc(b);
}

std::u32string toUtf32(std::string_view s) {
  std::u32string out;
  // Each code point consumes at least one byte, so the byte count is enough room.
  out.reserve(s.size());
  std::size_t i = 0;
  char32_t c;
  while (i < s.size()) out.push_back(decodeOne(s, i, c) ? c : kReplacement);
  return out;
}

std::string fromUtf32(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) appendUtf8(out, validScalar(c));
  return out;
}

std::u16string toUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  char32_t c;
  while (i < s.size()) {
    if (!decodeOne(s, i, c)) c = kReplacement;
    if (c >= 0x10000) {
      // The remaining 20 bits are split in two halves: U+1F600 leaves 0xF600, giving 0xD83D and
      // 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string fromUtf16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // Only a high surrogate directly followed by a low one forms a pair; a surrogate on its own
    // becomes U+FFFD below.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Reverses the split in toUtf16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    appendUtf8(out, c);
  }
  return out;
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Bytes of multi-byte UTF-8 sequences lie outside A to Z, so they pass through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool asciiEqualIgnoringCase(std::string_view a, std::string_view b) {
  // ASCII lowercasing keeps the length, so differing sizes settle the answer without making
  // copies.
  return a.size() == b.size() && asciiLower(a) == asciiLower(b);
}

}  // namespace tarvo::text
