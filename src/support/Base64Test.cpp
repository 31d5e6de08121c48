/*
 * Checks both Base64 variants against fixed vectors, malformed text and round trips.
 */
#include "support/Base64.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

Bytes bytes(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

TEST(Base64, KnownVectors) {
  struct Case {
    const char* plain;
    const char* standard;
    const char* url;
  } cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"\xfb\xff\xbf", "+/+/", "-_-_"},
  };
  // The last vector splits into the indexes 62, 63, 62, 63, the two places where the alphabets
  // differ.
  for (const auto& c : cases) {
    EXPECT_EQ(base64::encode(std::string_view(c.plain)), c.standard);
    EXPECT_EQ(base64::encodeUrl(std::string_view(c.plain)), c.url);
    EXPECT_EQ(base64::decode(c.standard), bytes(c.plain)) << c.standard;
    EXPECT_EQ(base64::decodeUrl(c.url), bytes(c.plain)) << c.url;
  }
}

TEST(Base64, StrictDecodingRejectsMalformedInput) {
  // Covers wrong lengths, white space, misplaced padding, non-zero unused bits and the other
  // alphabet.
  for (const char* text : {"Zg", "Zg=", "Zm9v\n", " Zm9v", "Zm=v", "====", "A===", "Zh==", "-_-_", "Zm9vY"}) {
    EXPECT_FALSE(base64::decode(text)) << text;
  }
  for (const char* text : {"Zg==", "Zm8=", "+/+/", "Z", "Zh", "Zm9", "Zm9vYg$"}) {
    EXPECT_FALSE(base64::decodeUrl(text)) << text;
  }
}

TEST(Base64, RoundTripsEveryByteValue) {
  Bytes all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  // Lengths 256 down to 251 meet each remainder modulo 3 twice, so full groups and both kinds of
  // tail are exercised.
  for (std::size_t n = 0; n < 6; ++n) {
    Bytes slice(all.begin(), all.end() - static_cast<long>(n));
    EXPECT_EQ(base64::decode(base64::encode(slice)), slice);
    EXPECT_EQ(base64::decodeUrl(base64::encodeUrl(slice)), slice);
  }
}

}  // namespace
}  // namespace tarvo
