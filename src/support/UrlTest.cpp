#include "support/Url.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(UrlTest, ParsesEveryPart) {
  auto url = Url::parse("HTTPS://me:secret@Relay.Example.COM:8443/base/path?a=1&b=x%20y#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "HTTPS");
  EXPECT_EQ(url->user(), "me");
  EXPECT_EQ(url->password(), "secret");
  EXPECT_EQ(url->host(), "Relay.Example.COM");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->path(), "/base/path");
  EXPECT_EQ(url->query(), "a=1&b=x%20y");
  EXPECT_EQ(url->fragment(), "frag");
  EXPECT_EQ(url->string(), "HTTPS://me:secret@Relay.Example.COM:8443/base/path?a=1&b=x%20y#frag");
}

TEST(UrlTest, UserInformationWithoutPasswordOrEmpty) {
  auto withUser = Url::parse("https://me@host/");
  ASSERT_TRUE(withUser);
  EXPECT_EQ(withUser->user(), "me");
  EXPECT_FALSE(withUser->password());

  auto emptyUser = Url::parse("https://@host/");
  ASSERT_TRUE(emptyUser);
  EXPECT_EQ(emptyUser->user(), "");

  auto plain = Url::parse("https://host/");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->user());
  EXPECT_FALSE(plain->password());
}

TEST(UrlTest, HostsPortsAndSchemes) {
  struct Case {
    const char* text;
    std::optional<std::string> scheme;
    std::optional<std::string> host;
    std::optional<int> port;
    std::string path;
  };
  const Case cases[] = {
      {"https://[::1]:9000/x", "https", "::1", 9000, "/x"},
      {"https://host:/x", "https", "host", std::nullopt, "/x"},
      {"https://host", "https", "host", std::nullopt, ""},
      {"tarvoai://auth?code=abc", "tarvoai", "auth", std::nullopt, ""},
      {"mailto:someone@example.com", "mailto", std::nullopt, std::nullopt, "someone@example.com"},
      {"/relative/path", std::nullopt, std::nullopt, std::nullopt, "/relative/path"},
      {"//host.example/p", std::nullopt, "host.example", std::nullopt, "/p"},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->scheme(), c.scheme) << c.text;
    EXPECT_EQ(url->host(), c.host) << c.text;
    EXPECT_EQ(url->port(), c.port) << c.text;
    EXPECT_EQ(url->path(), c.path) << c.text;
    EXPECT_EQ(url->string(), c.text == std::string("https://host:/x") ? "https://host/x" : c.text);
  }
}

TEST(UrlTest, RefusesWhatIsNotAUrl) {
  const char* bad[] = {
      "https://exa mple.com/",          // space
      "https://example.com/\xC3\xA9",   // non-ASCII
      "https://example.com:99999/",     // port out of range
      "https://example.com:8a/",        // port not a number
      "https://example.com/%zz",        // broken escape
      "https://example.com/%4",         // short escape
      "https://evil.com\\@relay.com/",  // backslash
      "https://[::1/",                  // unclosed literal
      "https://[zz]/",                  // not an address
      "https://ex%41mple.com/",         // escaped host name
      "1http://example.com/",           // scheme must start with a letter
      "https://example.com/#a#b",       // second fragment mark
      "https://a@b@c/",                 // two user-information marks
      "https://example.com/{x}",
  };
  for (const char* text : bad) EXPECT_FALSE(Url::parse(text)) << text;
}

TEST(UrlTest, QueryItemsAreSplitAndDecoded) {
  auto url = Url::parse("tarvoai://auth?code=a%2Bb&flag&empty=&code=second&x=1+2&sp=%20");
  ASSERT_TRUE(url);
  std::vector<QueryItem> expected{
      {"code", "a+b"}, {"flag", std::nullopt}, {"empty", ""}, {"code", "second"}, {"x", "1+2"}, {"sp", " "},
  };
  EXPECT_EQ(url->queryItems(), expected);
  EXPECT_EQ(url->queryValue("code"), "a+b");
  EXPECT_FALSE(url->queryValue("flag"));
  EXPECT_FALSE(url->queryValue("missing"));
  EXPECT_TRUE(Url::parse("https://h/")->queryItems().empty());
  EXPECT_TRUE(Url::parse("https://h/?")->queryItems().empty());
}

TEST(UrlTest, AppendingPathKeepsTheBasePathWithOneSlash) {
  EXPECT_EQ(Url::parse("https://h")->appendingPath("v1/frame").string(), "https://h/v1/frame");
  EXPECT_EQ(Url::parse("https://h/")->appendingPath("v1/frame").string(), "https://h/v1/frame");
  EXPECT_EQ(Url::parse("https://h/api")->appendingPath("v1/me").string(), "https://h/api/v1/me");
  EXPECT_EQ(Url::parse("https://h/api/")->appendingPath("v1/me").string(), "https://h/api/v1/me");
  EXPECT_EQ(Url::parse("https://h/api/")->appendingPath("a b").string(), "https://h/api/a%20b");
}

TEST(UrlTest, BuildsUrlsWithEncodedQueryItems) {
  auto url = Url::make("tarvoai", "auth", std::nullopt, "",
                       {{"code", "abc-_"}, {"error", "a&b=c d"}, {"flag", std::nullopt}});
  ASSERT_TRUE(url);
  EXPECT_EQ(url->string(), "tarvoai://auth?code=abc-_&error=a%26b%3Dc%20d&flag");
  auto back = Url::parse(url->string());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->queryValue("error"), "a&b=c d");

  EXPECT_EQ(Url::make("https", "127.0.0.1", 8443, "/v1/auth/email")->string(),
            "https://127.0.0.1:8443/v1/auth/email");
  EXPECT_EQ(Url::make("https", "::1", 1, "/")->string(), "https://[::1]:1/");
  EXPECT_FALSE(Url::make("https", "bad host", std::nullopt));
  EXPECT_FALSE(Url::make("https", "h", std::nullopt, "no-leading-slash"));
  EXPECT_FALSE(Url::make("1x", "h"));
  EXPECT_EQ(Url::parse("https://h/?a=1")->withQueryItems({}).string(), "https://h/");
}

TEST(UrlTest, PercentDecodeRejectsBrokenEscapes) {
  EXPECT_EQ(Url::percentDecode("a%41%2f"), "aA/");
  EXPECT_FALSE(Url::percentDecode("%4"));
  EXPECT_FALSE(Url::percentDecode("%G0"));
}

}  // namespace
}  // namespace tarvo
