#include "support/Text.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using text::graphemeCount;

const std::string kFamily =
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 👨‍👩‍👧
const std::string kFlag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xAE";                    // 🇫🇮
const std::string kEAcute = "e\xCC\x81";                                         // e + U+0301

TEST(Text, SanitizeReplacesEachIllFormedSubpart) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                              // truncated: one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::sanitizeUtf8(c.in), c.out);
    EXPECT_EQ(text::isValidUtf8(c.in), c.in == c.out);
    EXPECT_TRUE(text::isValidUtf8(text::sanitizeUtf8(c.in)));
  }
}

TEST(Text, GraphemesAreUserPerceivedCharacters) {
  std::string s = "a" + kFamily + kEAcute + kFlag + "\r\n";
  EXPECT_EQ(graphemeCount(s), 5u);
  EXPECT_EQ(graphemeCount(""), 0u);
  EXPECT_EQ(text::graphemeCountUpTo(s, 2), 2u);
  EXPECT_EQ(text::graphemeCountUpTo(s, 99), 5u);
  auto parts = text::graphemes(s);
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts[1], kFamily);
  EXPECT_EQ(parts[2], kEAcute);
  EXPECT_EQ(parts[4], "\r\n");
  EXPECT_EQ(text::graphemePrefix(s, 3), "a" + kFamily + kEAcute);
  EXPECT_EQ(text::graphemePrefix(s, 0), "");
  EXPECT_EQ(text::graphemePrefix(s, 50), s);
  EXPECT_EQ(graphemeCount("a\xFF"
                          "b"),
            3u);
}

TEST(Text, JoiningCharactersAgreeWithTheClusters) {
  // Combining, spacing and halfwidth voiced marks, ZWJ, an emoji modifier, a prepended mark, and
  // characters that join nothing.
  for (char32_t c : {U'\u0301', U'\u0903', U'\uFF9E', U'\u200D', U'\U0001F3FB', U'\u0600', U'\u0D4E', U'a',
                     U'"', U'\u2060', U'\r', U'\u65E5', U'\U0001F1E9'}) {
    const std::string s = text::fromUtf32(std::u32string(1, c));
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    EXPECT_EQ(text::joinsPreviousCharacter(c), text::graphemes("," + s).size() == 1);
    EXPECT_EQ(text::joinsNextCharacter(c), text::graphemes(s + ",").size() == 1);
  }
}

TEST(Text, Utf16CountsAndPrefixesNeverSplitAPair) {
  std::string s =
      "a\xF0\x9F\x98\x80"
      "b";  // a 😀 b
  EXPECT_EQ(text::utf16Length(s), 4u);
  EXPECT_EQ(text::utf16Prefix(s, 1), "a");
  EXPECT_EQ(text::utf16Prefix(s, 2), "a");
  EXPECT_EQ(text::utf16Prefix(s, 3), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(text::utf16Prefix(s, 10), s);
  EXPECT_EQ(text::fromUtf16(text::toUtf16(s)), s);
  EXPECT_EQ(text::fromUtf16(u"a\xD800"
                            "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(text::fromUtf32(text::toUtf32(s)), s);
  EXPECT_EQ(text::fromUtf32(U"\x110000"), "\xEF\xBF\xBD");
}

TEST(Text, LineBreaksAndWhiteSpace) {
  for (char32_t c : {U'\n', U'\v', U'\f', U'\r', U'\x85', U'\x2028', U'\x2029'}) {
    EXPECT_TRUE(text::isLineBreak(c));
    EXPECT_FALSE(text::isWhitespace(c));
    EXPECT_TRUE(text::isWhitespaceOrLineBreak(c));
  }
  for (char32_t c : {U' ', U'\t', U'\xA0', U'\x3000', U'\x2009'}) {
    EXPECT_TRUE(text::isWhitespace(c));
    EXPECT_FALSE(text::isLineBreak(c));
  }
  EXPECT_FALSE(text::isWhitespace(U'x'));
  EXPECT_FALSE(text::isWhitespace(U'\x200B'));  // zero width space is not White_Space

  auto lines = text::splitLines(
      "a\r\nb\n\nc\xE2\x80\xA8"
      "d\r");
  std::vector<std::string_view> expected{"a", "b", "", "c", "d", ""};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(text::splitLines(""), std::vector<std::string_view>{""});

  EXPECT_EQ(text::trimWhitespace(" \t\xC2\xA0hi there \n"), "hi there \n");
  EXPECT_EQ(text::trimWhitespaceAndNewlines("\r\n hi \xE2\x80\xA9"), "hi");
  EXPECT_EQ(text::trimWhitespaceAndNewlines(" \n "), "");
  EXPECT_EQ(text::replaceLineBreaks("a\r\nb\nc\rd", " "), "a b c d");
}

TEST(Text, CaseAndNormalization) {
  EXPECT_EQ(text::lowercased("HeLLo \xC3\x84\xCE\xA3x"), "hello \xC3\xA4\xCF\x83x");  // Ä Σ → ä σ
  EXPECT_EQ(text::lowercased("\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCF\x82");                // final sigma
  EXPECT_EQ(text::lowercased("\xC4\xB0"), "i\xCC\x87");                               // İ: full mapping
  EXPECT_EQ(text::nfc(kEAcute), "\xC3\xA9");
  EXPECT_TRUE(text::nfcEqual(kEAcute, "\xC3\xA9"));
  EXPECT_FALSE(text::nfcEqual("e", "\xC3\xA9"));
}

// Protocol names: only A-Z change, so no locale or non-ASCII letter makes two names equal.
TEST(Text, AsciiCase) {
  EXPECT_EQ(text::asciiLower("Content-TYPE: ÄÖ İ"), "content-type: ÄÖ İ");
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"Sec-WebSocket-Accept", "sec-websocket-accept", true},
      {"HTTPS", "https", true},
      {"auth", "AUTH", true},
      {"", "", true},
      {"ä", "Ä", false},
      {"auth", "auth2", false},
      {"I", "ı", false},
  };
  for (const Case& c : cases) EXPECT_EQ(text::asciiEqualIgnoringCase(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(FirstLineTest, Table) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"abc\r\ndef", "abc"},
      {"abc\u2028def", "abc"},
      {"abc\u0085def", "abc"},
      {"abc\vdef", "abc"},
      {"abcdef", "abcdef"},
      {"\nabc", ""},
      {"", ""},
      {"e\u0301\ntail", "e\u0301"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::firstLine(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tarvo
