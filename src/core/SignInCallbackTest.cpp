#include "core/SignInCallback.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

const std::string kCode = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijk-_0123";  // 43 base64url characters
const std::optional<std::string> kScheme = "tarvoai";

std::optional<SignInReturn> parse(const std::string& url) {
  return SignInCallback::parse(url, kScheme);
}

TEST(SignInCallbackTest, CodeLength) {
  ASSERT_EQ(kCode.size(), 43u);
}

TEST(SignInCallbackTest, ParseTable) {
  using R = SignInReturn;
  const RelayTokens tokens{"r1", "a1", "d1"};
  struct Case {
    std::string url;
    std::optional<R> expected;
  };
  const std::vector<Case> cases = {
      {"tarvoai://auth?code=" + kCode, R::withCode(kCode)},
      {"TARVOAI://AUTH/?code=" + kCode, R::withCode(kCode)},
      {"tarvoai://auth/?code=" + kCode + "#frag", R::withCode(kCode)},
      {"tarvoai://auth/x?code=" + kCode, std::nullopt},
      {"tarvoai://auth//?code=" + kCode, std::nullopt},
      {"tarvoai://other?code=" + kCode, std::nullopt},
      {"other://auth?code=" + kCode, std::nullopt},
      {"tarvoai:auth?code=" + kCode, std::nullopt},
      // Complete tokens win over a code; two of three tokens fall back to the code.
      {"tarvoai://auth?refreshToken=r1&accessToken=a1&deviceId=d1&code=" + kCode, R::withTokens(tokens)},
      {"tarvoai://auth?refreshToken=r1&accessToken=a1&code=" + kCode, R::withCode(kCode)},
      // Percent-decoded values.
      {"tarvoai://auth?refreshToken=r%2B1&accessToken=a1&deviceId=d1",
       R::withTokens(RelayTokens{"r+1", "a1", "d1"})},
      // The first occurrence decides, even when empty.
      {"tarvoai://auth?refreshToken=&refreshToken=r1&accessToken=a1&deviceId=d1", std::nullopt},
      {"tarvoai://auth?refreshToken=r1&accessToken=a1&deviceId=d1&refreshToken=r2", R::withTokens(tokens)},
      // Codes of the wrong length or alphabet, or two codes, are no code.
      {"tarvoai://auth?code=" + kCode.substr(1), std::nullopt},
      {"tarvoai://auth?code=" + kCode + "A", std::nullopt},
      {"tarvoai://auth?code=" + kCode.substr(1) + ".", std::nullopt},
      {"tarvoai://auth?code=" + kCode.substr(1) + "~", std::nullopt},
      {"tarvoai://auth?code=" + kCode + "&code=" + kCode, std::nullopt},
      {"tarvoai://auth?code=" + kCode.substr(1) + "&error=access_denied", R::failure("access_denied")},
      {"tarvoai://auth?code=" + kCode + "&error=access_denied", R::withCode(kCode)},
      {"tarvoai://auth?error=", std::nullopt},
      {"tarvoai://auth?error", std::nullopt},
      {"tarvoai://auth?error=&error=late", std::nullopt},
      {"tarvoai://auth?error=rate_limited&error=other", R::failure("rate_limited")},
      {"tarvoai://auth", std::nullopt},
      {"tarvoai://auth?", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.url), c.expected) << c.url;
  }
}

TEST(SignInCallbackTest, NoSchemeConfiguredMeansNoReturn) {
  EXPECT_EQ(SignInCallback::parse("tarvoai://auth?code=" + kCode, std::nullopt), std::nullopt);
  // The expected scheme is compared as given (callers hand it in lower case).
  EXPECT_EQ(SignInCallback::parse("tarvoai://auth?code=" + kCode, std::string("TarvoAI")), std::nullopt);
}

TEST(SignInCallbackTest, PastedTokenTable) {
  struct Case {
    std::string pasted;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"https://relay.example.com/v1/auth/email/link?token=abc123", "abc123"},
      {"  https://relay.example.com/link?x=1&token=t%2Fk\n", "t/k"},
      {"https://relay.example.com/link?token=", std::nullopt},
      {"https://relay.example.com/link?other=1", std::nullopt},
      {"abc?def=1", std::nullopt},  // has "?" and query items, but no token
      {"abc?", std::nullopt},       // an empty query-item list still decides
      {"  \tabc-123_XYZ \n", "abc-123_XYZ"},
      {"abc def", std::nullopt},
      {"abc/def", std::nullopt},
      {"abc:def", std::nullopt},
      {"abc\u00a0def", std::nullopt},  // no-break space is white space
      {"", std::nullopt},
      {" \n\t ", std::nullopt},
      {"a b?c d", std::nullopt},  // does not parse as a URL: bare text with a blank
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SignInCallback::token(c.pasted), c.expected) << c.pasted;
  }
}

}  // namespace
}  // namespace tarvo
