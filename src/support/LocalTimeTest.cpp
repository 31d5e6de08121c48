/*
 * Checks that LocalTime follows the environment and its zone id, using one fixed instant that is
 * read in several locales and zones. Each case sets the locale variables through a
 * LocaleEnvironment of its own, which lives for one turn of the loop.
 */
#include "support/LocalTime.h"

#include <gtest/gtest.h>

#include "support/testing/LocaleEnvironment.h"

namespace tarvo {
namespace {

using testing::LocaleEnvironment;

const Date kEvening = Date(std::chrono::seconds(1797443908));  // 2026-12-16T17:58:28Z

TEST(LocalTimeTest, TheDesktopLocaleIsTheFirstSetOfTheTimeVariables) {
  struct Case {
    const char *all, *time, *lang, *expected;
  };
  // The row with two empty strings expects LANG to win, so empty must count as unset; the
  // "C.UTF-8" row needs the encoding cut before the name is compared.
  const Case cases[] = {
      {"de_DE.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", "de_DE"},
      {nullptr, "en_GB.UTF-8", "en_US.UTF-8", "en_GB"},
      {"", "", "fr_FR.UTF-8@euro", "fr_FR"},
      {nullptr, nullptr, "C.UTF-8", "en_US_POSIX"},
      {nullptr, nullptr, nullptr, "en_US_POSIX"},
  };
  for (const Case& c : cases) {
    LocaleEnvironment env(c.all, c.time, c.lang);
    EXPECT_EQ(LocalTime::desktopLocaleID(), c.expected) << c.expected;
  }
}

TEST(LocalTimeTest, FormatsFollowTheLocaleAndZoneAtEachCall) {
  using S = LocalTime::Style;
  struct Case {
    const char* time;  // LC_TIME; the formatter is made before it is set
    const char* zone;
    S date, clock;
    const char* expected;
  };
  const Case cases[] = {
      {"en_US.UTF-8", "UTC", S::none, S::shortStyle, "5:58 PM"},
      {"en_GB.UTF-8", "UTC", S::none, S::shortStyle, "17:58"},
      {"en_GB.UTF-8", "UTC", S::none, S::medium, "17:58:28"},
      {"en_US.UTF-8", "UTC", S::none, S::medium, "5:58:28 PM"},
      {"en_GB.UTF-8", "UTC", S::medium, S::shortStyle, "16 Dec 2026, 17:58"},
      {"en_US.UTF-8", "UTC", S::shortStyle, S::shortStyle, "12/16/26, 5:58 PM"},
      {"en_GB.UTF-8", "Asia/Tokyo", S::none, S::shortStyle, "02:58"},
  };
  // The rows share this thread's cached formatters. The Tokyo row reuses the one that the second
  // row made for UTC, and would print 17:58 if the zone stuck to it.
  for (const Case& c : cases) {
    // Built before the variables are set: a locale read in the constructor would be the wrong one.
    const LocalTime local({}, c.zone);
    LocaleEnvironment env(nullptr, c.time, "en_US.UTF-8");
    EXPECT_EQ(LocaleEnvironment::plain(local.format(kEvening, c.date, c.clock)), c.expected) << c.expected;
  }
}

TEST(LocalTimeTest, DaysBeforeCountsCalendarDaysInTheZone) {
  // Only the zone differs between the two, so differing results for the same instants come from it
  // alone.
  const LocalTime utc("en_GB", "UTC"), tokyo("en_GB", "Asia/Tokyo");
  const auto hours = [](int n) { return std::chrono::hours(n); };
  EXPECT_EQ(utc.daysBefore(kEvening, kEvening + hours(5)), 0);    // 22:58 the same day
  // Seven hours are enough for a 1, because dates are counted and not spans of 24 hours.
  EXPECT_EQ(utc.daysBefore(kEvening, kEvening + hours(7)), 1);    // 00:58 the next day
  EXPECT_EQ(tokyo.daysBefore(kEvening, kEvening + hours(5)), 0);  // 02:58 and 07:58 on the 17th
  EXPECT_EQ(utc.daysBefore(kEvening, kEvening + hours(24 * 3)), 3);
  // Swapped arguments give a negative count; nothing clamps it to 0.
  EXPECT_EQ(utc.daysBefore(kEvening + hours(24), kEvening), -1);
}

}  // namespace
}  // namespace tarvo
