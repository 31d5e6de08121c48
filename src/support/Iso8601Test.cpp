/*
 * Pins the text form of a Date from both sides: what format writes, what parse accepts, and that
 * accepted text comes back unchanged through format. Each table of inputs runs in a loop that
 * streams the text into the expectation, so a failure names the input that caused it.
 */
#include "support/Iso8601.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using namespace std::chrono;

TEST(Iso8601, FormatsWholeSecondsInUtc) {
  // The 900 ms must be cut off, not rounded: rounding would give second 44.
  Date date = sys_days{2026y / December / 16} + 7h + 51min + 43s + 900ms;
  EXPECT_EQ(iso8601::format(date), "2026-12-16T07:51:43Z");
  EXPECT_EQ(iso8601::format(Date{}), "1970-01-01T00:00:00Z");
}

TEST(Iso8601, RoundTrips) {
  // The second text is a leap day; the third lies one second before the epoch, so its count is
  // negative.
  for (const char* text : {"2026-12-16T07:51:43Z", "2000-02-29T23:59:59Z", "1969-12-31T23:59:59Z"}) {
    auto parsed = iso8601::parse(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(iso8601::format(*parsed), text);
  }
}

TEST(Iso8601, RejectsEverythingButTheStrictForm) {
  for (const char* text :
       {"", "2026-12-16", "2026-12-16T07:51:43", "2026-12-16T07:51:43.000Z", "2026-12-16T07:51:43+00:00",
        "2026-12-16 07:51:43Z", "2026-13-01T00:00:00Z", "2026-02-29T00:00:00Z", "2026-12-32T00:00:00Z",
        "2026-12-16T24:00:00Z", "2026-12-16T23:60:00Z", "2026-12-16T23:59:60Z", "2026-12-16t07:51:43z",
        "+026-12-16T07:51:43Z", "2026-1a-16T07:51:43Z", "2026-00-10T00:00:00Z"}) {
    EXPECT_FALSE(iso8601::parse(text)) << text;
  }
}

TEST(Iso8601, RejectsYearsTheClockCannotHold) {
  // A Date counts nanoseconds in 64 bits: from 1677-09-21 to 2262-04-11.
  for (const char* text : {"0000-01-01T00:00:00Z", "1000-01-01T00:00:00Z", "1677-12-31T23:59:59Z",
                           "2262-01-01T00:00:00Z", "3026-01-15T08:00:00Z", "9999-12-31T23:59:59Z"}) {
    // The last second of 1677 and the first of 2262 would fit the 64-bit count, but their years do
    // not fit whole, so they are refused too.
    EXPECT_FALSE(iso8601::parse(text)) << text;
  }
  // The first and last second of the accepted range, both ends inclusive.
  for (const char* text : {"1678-01-01T00:00:00Z", "2261-12-31T23:59:59Z"}) {
    auto parsed = iso8601::parse(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(iso8601::format(*parsed), text);
  }
}

}  // namespace
}  // namespace tarvo
