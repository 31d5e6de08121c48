#include "support/JsonText.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvo::jsontext {
namespace {

TEST(JsonTextTest, CountsBracketsOutsideStringsOnly) {
  struct Case {
    std::string text;
    int limit;
    bool deeper;
  } cases[] = {
      {R"({"a":"[[[[\"[[[["})", 1, false},  // brackets and an escaped quote inside a string
      {R"({"a":"\\",  "b":[]})", 1, true},  // an escaped backslash ends before the quote
      {R"([{}, [], {"a": 1}])", 2, false},  // siblings do not add up
      {std::string(65, '[') + std::string(65, ']'), 64, true},
      {std::string(64, '{') + std::string(64, '}'), 64, false},
      {"", 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(nestsDeeperThan(c.text, c.limit), c.deeper) << c.text;
}

}  // namespace
}  // namespace tarvo::jsontext
