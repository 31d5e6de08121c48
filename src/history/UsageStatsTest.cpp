/*
 * Builds small CSV logs in memory, runs them through UsageStats and compares the totals, week
 * count and app ranking. Most cases go through one path: row() formats a line, compute() puts the
 * header in front and passes a fixed present time and a zone. Week boundaries and rankings
 * therefore do not depend on the day or machine the tests run on. The parsing helpers
 * parseTimestamp, weekStart and unquotedField are also called directly where the totals would hide
 * the exact value.
 */
#include "history/UsageStats.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/Iso8601.h"

namespace tarvo {
namespace {

// Ten columns; a data row must have the same number of fields to be counted. The line feed belongs
// to the constant, so a body can be appended directly.
constexpr std::string_view kHeader =
    "ts,app,path,captureMs,frameMs,totalMs,textChars,selectionOnly,layer,status\n";

// Only the four fields the tests vary are parameters. They are inserted as given, without CSV
// quoting, so a caller that wants a comma or quote inside a field writes the surrounding quotes
// itself.
std::string row(std::string_view ts, std::string_view app, std::string_view textChars,
                std::string_view status) {
  return std::string(ts) + "," + std::string(app) + ",ax,10,20,30," + std::string(textChars) + ",false,0," +
         std::string(status) + "\n";
}

// Dereferences the parse result without a check, so it takes well-formed literals only.
Date at(std::string_view iso) {
  return *iso8601::parse(iso);
}

// Wednesday 2024-05-08; the week began Monday 2024-05-06.
const Date kNow = at("2024-05-08T12:00:00Z");

// The body holds data rows only, since the header is added here. Tests that need a bare or absent
// header call UsageStats::compute themselves.
UsageStats compute(const std::string& body, std::string_view zone = "UTC") {
  return UsageStats::compute(std::string(kHeader) + body, kNow, zone);
}

TEST(UsageStatsTest, HeaderOnlyGivesNothing) {
  // A log with no rows and a wholly empty text both equal a default-constructed UsageStats.
  EXPECT_EQ(UsageStats::compute(kHeader, kNow, "UTC"), UsageStats{});
  EXPECT_EQ(UsageStats::compute("", kNow, "UTC"), UsageStats{});
}

TEST(UsageStatsTest, OnlyOwnDeliveredCapturesCount) {
  struct Case {
    std::string status;
    bool counts;
  };
  // Statuses starting with ok or fallback count, whatever suffix follows, unless they name a
  // source. The last two cases show that quotes are taken off before the status is judged: both
  // are quoted and hold a comma, yet only the one without a source counts.
  const std::vector<Case> cases = {
      {"ok", true},
      {"ok-fallbackheader", true},
      {"ok-truncatedheader", true},
      {"fallback", true},
      {"fallback:chrome-notrunning", true},
      {"busy", false},
      {"error:unreadable", false},
      {"paste", false},
      {"paste:nocapture", false},
      {"ok;source=mcp:Claude;tool=tarvo_capture", false},
      {"\"ok;source=mcp:a,b;tool=tarvo_capture\"", false},
      {"\"ok, quoted\"", true},
  };
  for (const auto& c : cases) {
    auto stats = compute(row("2024-05-07T09:00:00Z", "Safari", "600", c.status));
    EXPECT_EQ(stats.captures, c.counts ? 1 : 0) << c.status;
  }
}

TEST(UsageStatsTest, WordsAreRoundedDownPerRow) {
  struct Case {
    std::string textChars;
    std::int64_t captures;
    std::int64_t words;
  };
  // Six characters make one word, rounded down: 605 / 6 gives 100 and 5 / 6 gives 0. A negative
  // number still counts as a capture but adds no words. Text that is not a whole number, is empty,
  // or exceeds 64 bits drops the entire row, so captures is 0 as well.
  const std::vector<Case> cases = {
      {"600", 1, 100}, {"605", 1, 100},   {"5", 1, 0},
      {"-40", 1, 0},   {"+12", 1, 2},     {"12a", 0, 0},
      {"", 0, 0},      {"\"66\"", 1, 11}, {"99999999999999999999", 0, 0},
  };
  for (const auto& c : cases) {
    auto stats = compute(row("2024-05-07T09:00:00Z", "Safari", c.textChars, "ok"));
    EXPECT_EQ(stats.captures, c.captures) << c.textChars;
    EXPECT_EQ(stats.words, c.words) << c.textChars;
  }
  // Rounding before summing matters here: 15 characters taken together would give 2 words, while
  // three rows of 5 give 0 each. The time saved is 30 seconds per capture, regardless of words,
  // hence 90.
  auto three =
      compute(row("2024-05-07T09:00:00Z", "A", "5", "ok") + row("2024-05-07T09:00:01Z", "A", "5", "ok") +
              row("2024-05-07T09:00:02Z", "A", "5", "ok"));
  EXPECT_EQ(three.words, 0);
  EXPECT_EQ(three.secondsSaved, 90);
}

TEST(UsageStatsTest, WordsStopAtTheLargestCount) {
  std::string rows;
  // Each row is worth 1537228672809129301 words. Six rows end just one below the 64-bit maximum,
  // so the seventh would overflow; the sum must stay at the maximum instead of wrapping to a
  // negative number.
  for (int i = 0; i < 7; ++i) rows += row("2024-05-07T09:00:00Z", "A", "9223372036854775807", "ok");
  const auto stats = compute(rows);
  EXPECT_EQ(stats.captures, 7);
  EXPECT_EQ(stats.words, std::numeric_limits<std::int64_t>::max());
}

TEST(UsageStatsTest, TimestampForms) {
  struct Case {
    std::string ts;
    bool counts;
  };
  // The accepted form is exactly 20 characters with capital T and Z, no fraction and no quotes.
  // Month 13 and hour 24 are refused, but second 60 is let through. Years are accepted whole or
  // not at all: the end of 1677 would fit a Date, yet the first year taken is 1678 and the last is
  // 2261.
  const std::vector<Case> cases = {
      {"2024-05-06T09:30:00Z", true},
      {"2024-05-06T09:30:00.123Z", false},
      {"2024-05-06 09:30:00Z", false},
      {"2024-05-06t09:30:00Z", false},
      {"2024-05-06T09:30:00z", false},
      {"\"2024-05-06T09:30:00Z\"", false},
      {"2024-13-06T09:30:00Z", false},
      {"2024-05-06T24:00:00Z", false},
      {"2024-05-06T23:59:60Z", true},
      // Only years a Date holds (1677-09-21 to 2262-04-11 in 64-bit nanoseconds).
      {"1000-01-01T00:00:00Z", false},
      {"1677-12-31T23:59:59Z", false},
      {"2262-01-01T00:00:00Z", false},
      {"3026-01-15T08:00:00Z", false},
      {"1678-01-01T00:00:00Z", true},
      {"2261-12-31T23:59:59Z", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compute(row(c.ts, "A", "6", "ok")).captures, c.counts ? 1 : 0) << c.ts;
  }
  // Days past the end of a month roll over: February 2024 has 29 days, so the 31st becomes 2
  // March.
  EXPECT_EQ(UsageStats::parseTimestamp("2024-02-31T00:00:00Z"), at("2024-03-02T00:00:00Z"));
  // The epoch equals a default Date, so a valid result can be the zero value and must not be read
  // as a failure.
  EXPECT_EQ(UsageStats::parseTimestamp("1970-01-01T00:00:00Z"), Date{});
  EXPECT_EQ(UsageStats::parseTimestamp("2000-03-01T01:02:03Z"), at("2000-03-01T01:02:03Z"));
}

TEST(UsageStatsTest, WeekStartsMondayMidnightInTheGivenZone) {
  // Monday 2024-05-06 00:00 is 2024-05-05T22:00:00Z in Berlin (summer time) and 04:00Z in New York.
  const std::string rows =
      row("2024-05-05T21:59:59Z", "A", "6", "ok") + row("2024-05-05T22:00:00Z", "A", "6", "ok") +
      row("2024-05-06T03:59:59Z", "A", "6", "ok") + row("2024-05-06T04:00:00Z", "A", "6", "ok");
  // The four rows sit one second either side of the two local midnights. Berlin's week starts at
  // the second row and so takes three, New York's starts at the fourth and takes one. UTC midnight
  // falls between the second and third and leaves two.
  EXPECT_EQ(compute(rows, "Europe/Berlin").capturesThisWeek, 3);
  EXPECT_EQ(compute(rows, "America/New_York").capturesThisWeek, 1);
  EXPECT_EQ(compute(rows, "UTC").capturesThisWeek, 2);
  EXPECT_EQ(compute(rows, "UTC").captures, 4);
  // Rows dated after now count too.
  EXPECT_EQ(compute(row("2030-01-01T00:00:00Z", "A", "6", "ok")).capturesThisWeek, 1);
  // On a Monday the week is that same day.
  EXPECT_EQ(UsageStats::weekStart(at("2024-05-06T00:30:00Z"), "UTC"), at("2024-05-06T00:00:00Z"));
  // Across a year boundary (Sunday 2025-01-05 belongs to the week of Monday 2024-12-30).
  EXPECT_EQ(UsageStats::weekStart(at("2025-01-05T23:00:00Z"), "UTC"), at("2024-12-30T00:00:00Z"));
}

TEST(UsageStatsTest, TopAppsByCountThenName) {
  std::string rows;
  auto add = [&](std::string_view app, int times) {
    for (int i = 0; i < times; ++i) rows += row("2024-05-07T09:00:00Z", app, "6", "ok");
  };
  // Mail and Safari tie at 5 and are ordered by name, although Safari was added first. The
  // nameless app has 4 rows and would push out Notes with 3 if it were ranked. Xcode falls off
  // because the list ends at three.
  add("Safari", 5);
  add("Mail", 5);
  add("Notes", 3);
  add("Xcode", 2);
  add("", 4);
  auto stats = compute(rows);
  EXPECT_EQ(stats.topApps, (std::vector<std::string>{"Mail", "Safari", "Notes"}));
  EXPECT_EQ(stats.captures, 19);  // the rows with no app still count
}

TEST(UsageStatsTest, QuotedAndEquivalentNamesAreOneApp) {
  const std::string composed = "Caf\xC3\xA9";     // é as one code point
  const std::string decomposed = "Cafe\xCC\x81";  // e + combining acute
  std::string rows = row("2024-05-07T09:00:00Z", composed, "6", "ok") +
                     row("2024-05-07T09:00:01Z", decomposed, "6", "ok") +
                     row("2024-05-07T09:00:02Z", "\"" + composed + "\"", "6", "ok") +
                     row("2024-05-07T09:00:03Z", "\"Acme, Inc.\"", "6", "ok") +
                     row("2024-05-07T09:00:04Z", "\"Acme, Inc.\"", "6", "ok") +
                     row("2024-05-07T09:00:05Z", "\"Say \"\"Hi\"\"\"", "6", "ok");
  // The first three rows are one name in composed, decomposed and quoted form, so it leads with 3,
  // ahead of Acme with 2 and the doubled-quote name with 1. Without Unicode normalisation the
  // decomposed row would be an app of its own.
  auto stats = compute(rows);
  EXPECT_EQ(stats.topApps, (std::vector<std::string>{composed, "Acme, Inc.", "Say \"Hi\""}));
}

TEST(UsageStatsTest, BrokenQuoteLosesOnlyItsRow) {
  std::string rows =
      row("2024-05-07T09:00:00Z", "\"Broken", "6", "ok") +  // quote never closed
      row("2024-05-07T09:00:01Z", "Mail", "6", "ok") +
      row("2024-05-07T09:00:02Z", "\"Two\nlines\"", "6", "ok");  // one field across a line feed
  // The stray quote must not pair with the one that opens the third row, or the Mail row between
  // them would be swallowed. A line feed inside a properly closed field must still not end the
  // row.
  auto stats = compute(rows);
  EXPECT_EQ(stats.captures, 2);
  EXPECT_EQ(stats.topApps, (std::vector<std::string>{"Mail", "Two\nlines"}));
}

TEST(UsageStatsTest, LastRowWithoutLineFeedCounts) {
  std::string rows =
      row("2024-05-07T09:00:00Z", "A", "6", "ok") + row("2024-05-07T09:00:01Z", "B", "6", "ok");
  // Drops the final line feed, as in a log whose last line was not terminated.
  rows.pop_back();
  EXPECT_EQ(compute(rows).captures, 2);
  // A carriage return is not removed, so it belongs to the status field.
  EXPECT_EQ(compute("2024-05-07T09:00:00Z,A,ax,1,2,3,6,false,0,ok\r\n").captures, 1);
}

TEST(UsageStatsTest, RowsWithOtherFieldCountsAreSkipped) {
  // One field too many (11) and one too few (9) against the ten in the header. The status still
  // reads ok in both, so the field count alone decides.
  EXPECT_EQ(compute("2024-05-07T09:00:00Z,A,ax,1,2,3,6,false,0,ok,extra\n").captures, 0);
  EXPECT_EQ(compute("2024-05-07T09:00:00Z,A,ax,1,2,3,6,false,ok\n").captures, 0);
}

TEST(UsageStatsTest, UnquotedField) {
  EXPECT_EQ(UsageStats::unquotedField("\"\""), "");
  EXPECT_EQ(UsageStats::unquotedField("\"a\"\"b\""), "a\"b");
  // A lone quote is too short to have both an opening and a closing one, so it stays as it is.
  EXPECT_EQ(UsageStats::unquotedField("\""), "\"");
  EXPECT_EQ(UsageStats::unquotedField("plain"), "plain");
  EXPECT_EQ(UsageStats::unquotedField("\"abc"), "ab");  // the last byte goes whatever it is
  // A byte that is not valid UTF-8 is replaced by U+FFFD, written here as its three bytes.
  EXPECT_EQ(UsageStats::unquotedField("a\xFF"), "a\xEF\xBF\xBD");
}

TEST(UsageStatsTest, ThirtyRowsSaveFifteenMinutes) {
  std::string rows;
  // Identical rows are not merged: 30 captures at 30 seconds each give 900 seconds.
  for (int i = 0; i < 30; ++i) rows += row("2024-05-07T09:00:00Z", "A", "6", "ok");
  EXPECT_EQ(compute(rows).secondsSaved, 900);
}

}  // namespace
}  // namespace tarvo
