/*
 * Pins the exact sentences for statuses and the choice of rows that carry the long hint. The hint
 * tests build rows with row(), pass them to firstUnreadableRowIDs and compare ids, so the order of
 * the rows and their UTC times are the real input.
 */
#include "history/CaptureStatusText.h"

#include <gtest/gtest.h>

#include "support/Iso8601.h"

namespace tarvo {
namespace {

TEST(CaptureStatusText, StatusLines) {
  const std::string dash = "Fell back to a screenshot \u2014 ";
  // A line of nullopt means the status shows no sentence. The pairs that differ in case,
  // notrunning and notRunning or Busy and busy, show that matching is exact.
  struct Case {
    const char* status;
    std::optional<std::string> line;
  } cases[] = {
      {"fallback:chrome-", dash + "Chrome AppleScript error ()"},
      {"fallback:chrome-notrunning", dash + "Chrome AppleScript error (notrunning)"},
      {"fallback:chrome-notRunning", dash + "Chrome wasn't running"},
      {"error:", "Capture failed ()"},
      {"error:weird;source=mcp:x", "Capture failed (weird;source=mcp:x)"},
      {"error:http401", "Signed out \u2014 sign in again in Settings"},
      {"error:http429", "Slow down a moment"},
      {"error:http500", "Something went wrong on our side."},
      {"error:nokey", "Sign in to start"},
      {"error:offline", "You're offline."},
      {"error:unreadable", unreadableHintText()},
      {"error:noscreenrecording", "Couldn't read this screen as text. Screen Recording is off."},
      {"error:nocapture", "Nothing to capture"},
      {"busy", "Still capturing the previous press"},
      {"Busy", std::nullopt},
      {"ok", std::nullopt},
      {"ok-fallbackheader", std::nullopt},
      {"ok-truncatedheader", std::nullopt},
      {"fallback", std::nullopt},
      {"paste", std::nullopt},
  };
  // The status is streamed so that a failure names the case it came from.
  for (const auto& c : cases) EXPECT_EQ(statusLine(c.status), c.line) << c.status;
}

ActivityRow row(std::string id, std::string_view ts, std::string status, std::string app = "Notes") {
  ActivityRow r;
  r.id = std::move(id);
  // Dereferenced unchecked, so ts must be a time that iso8601::parse accepts.
  r.timestamp = *iso8601::parse(ts);
  r.status = std::move(status);
  r.app = std::move(app);
  return r;
}

TEST(CaptureStatusText, LongHintOncePerStatusAppAndLocalDay) {
  // Paris is UTC+1 in January.
  std::vector<ActivityRow> rows = {
      row("noon", "2026-01-05T11:00:00Z", "error:unreadable"),
      row("nine", "2026-01-05T08:00:00Z", "error:unreadable"),
      row("next", "2026-01-06T07:00:00Z", "error:unreadable"),
      row("ten", "2026-01-05T09:00:00Z", "error:noscreenrecording"),
      row("other app", "2026-01-05T09:30:00Z", "error:unreadable", "Mail"),
      row("not unreadable", "2026-01-05T09:30:00Z", "error:nocapture"),
  };
  auto first = firstUnreadableRowIDs(rows, "Europe/Paris");
  // "noon" is missing because "nine" has the same status, app and Paris day and is earlier,
  // although it stands later in the list. "ten" counts by its other status, "other app" by its app
  // and "next" by its day.
  EXPECT_EQ(first, (std::set<std::string>{"nine", "next", "ten", "other app"}));
  EXPECT_EQ(unreadableHint("error:unreadable", "nine", first), unreadableHintText());
  EXPECT_EQ(unreadableHint("error:noscreenrecording", "ten", first),
            "Couldn't read this screen as text. Screen Recording is off.");
  EXPECT_EQ(unreadableHint("error:unreadable", "noon", first), "Couldn't read this screen as text.");
  // The status is checked before the row id, so a first row's id does not earn a hint for another
  // status.
  EXPECT_EQ(unreadableHint("error:nocapture", "nine", first), std::nullopt);
  EXPECT_TRUE(firstUnreadableRowIDs({}, "UTC").empty());
}

TEST(CaptureStatusText, DaysFollowTheTimeZoneAndTiesKeepTheGivenOrder) {
  // 23:30 and 00:30 in New York (UTC-5) are one UTC day but two local days.
  std::vector<ActivityRow> rows = {row("late", "2026-01-06T04:30:00Z", "error:unreadable"),
                                   row("early", "2026-01-06T05:30:00Z", "error:unreadable")};
  EXPECT_EQ(firstUnreadableRowIDs(rows, "America/New_York"), (std::set<std::string>{"late", "early"}));
  // In UTC both rows fall on 6 January and share one key, so the earlier one, 04:30, wins.
  EXPECT_EQ(firstUnreadableRowIDs(rows, "UTC"), (std::set<std::string>{"late"}));
  std::vector<ActivityRow> ties = {row("a", "2026-01-06T04:30:00Z", "error:unreadable"),
                                   row("b", "2026-01-06T04:30:00Z", "error:unreadable")};
  // With equal times the stable sort leaves "a" ahead of "b", so the choice does not vary between
  // runs.
  EXPECT_EQ(firstUnreadableRowIDs(ties, "UTC"), (std::set<std::string>{"a"}));
}

}  // namespace
}  // namespace tarvo
