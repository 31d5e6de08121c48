#include "platform/chrome/linux/ChromeScriptForm.h"

#include <gtest/gtest.h>

namespace tarvo::chrome {
namespace {

// The texts the Chrome reader sends (its escaping: backslashes doubled, then quotes escaped).
std::string wrapperSource(std::string_view script) {
  std::string escaped;
  for (char c : script) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return "tell application \"Google Chrome\"\n    set jsResult to execute front window's active tab "
         "javascript \"" +
         escaped +
         "\"\n    set tabURL to URL of active tab of front window\n    set tabTitle to title of "
         "active tab of front window\n    return {jsResult, tabURL, tabTitle}\nend tell";
}
constexpr std::string_view kCheckSource =
    "tell application \"Google Chrome\"\n    return execute front window's active tab "
    "javascript \"1+1\"\nend tell";

TEST(ChromeScriptForm, RecoversThePageScriptFromTheWrapperUnchanged) {
  const std::string script = "var s = \"a\\\\b\"; /\\r\\n?/g.test(s) ? 'x' : \"y\\\"z\"\nline two";
  auto form = ChromeScriptForm::parse(wrapperSource(script));
  ASSERT_TRUE(form);
  EXPECT_EQ(form->kind, ChromeScriptForm::Kind::evaluateWithTab);
  EXPECT_EQ(form->javascript, script);
}

TEST(ChromeScriptForm, RecognisesTheAccessCheck) {
  auto form = ChromeScriptForm::parse(kCheckSource);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->kind, ChromeScriptForm::Kind::evaluateOnly);
  EXPECT_EQ(form->javascript, "1+1");
}

TEST(ChromeScriptForm, RefusesOtherScripts) {
  const std::string wrapper = wrapperSource("1");
  const std::string check(kCheckSource);
  for (const std::string& source : {
           std::string(), std::string("tell application \"Finder\" to quit"),
           wrapper.substr(0, wrapper.size() - 1),                               // cut short
           "tell application \"Safari\"" + wrapper.substr(wrapper.find('\n')),  // another application
           check.substr(0, check.find("1+1")) + "1\"; do shell script \"x" +
               check.substr(check.find("1+1") + 3),
           check.substr(0, check.find("1+1")) + "a\\qb" +
               check.substr(check.find("1+1") + 3),  // unknown escape
           check.substr(0, check.find("1+1")) + "a\\" +
               check.substr(check.find("1+1") + 3),  // dangling escape
       }) {
    EXPECT_FALSE(ChromeScriptForm::parse(source)) << source;
  }
}

TEST(ChromeScriptForm, UnescapesTheLiteralsAppleScriptKnows) {
  struct Case {
    std::string body;
    std::optional<std::string> javascript;
  };
  for (const auto& c : std::vector<Case>{
           {"plain", "plain"},
           {"a\\\\b", "a\\b"},
           {"say \\\"hi\\\"", "say \"hi\""},
           {"1\\n2\\t3\\r", "1\n2\t3\r"},
           {"", ""},
           {"bare\"quote", std::nullopt},
           {"\\x", std::nullopt},
       }) {
    EXPECT_EQ(ChromeScriptForm::unescapeLiteral(c.body), c.javascript) << c.body;
  }
}

}  // namespace
}  // namespace tarvo::chrome
