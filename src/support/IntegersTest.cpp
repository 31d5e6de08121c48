/*
 * Checks parsing and saturating addition, mainly at the ends of the 64-bit range.
 */
#include "support/Integers.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(ParseInt64, AcceptsSignedDecimalWithinRange) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"0", 0},
      {"+42", 42},
      {"-7", -7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e3", std::nullopt},
      {"٣", std::nullopt},  // non-ASCII digit
  };
  // Both limits are paired with the first value beyond them, which pins the overflow check to the
  // exact digit.
  for (const auto& c : cases) EXPECT_EQ(parseInt64(c.text), c.expected) << c.text;
}

TEST(AddSaturating, StopsAtTheEndsOfTheRange) {
  EXPECT_EQ(addSaturating(2, 3), 5);
  EXPECT_EQ(addSaturating(INT64_MAX - 1, 5), INT64_MAX);
  EXPECT_EQ(addSaturating(INT64_MIN + 1, -5), INT64_MIN);
  // Operands of opposite sign cannot overflow, so the exact sum comes back even from the two
  // extremes.
  EXPECT_EQ(addSaturating(INT64_MAX, INT64_MIN), -1);
}

}  // namespace
}  // namespace tarvo
