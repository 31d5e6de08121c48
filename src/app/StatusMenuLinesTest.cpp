/*
 * Checks the status menu's capture and account lines from literal inputs to finished text. The
 * capture tests write rows through the log's own CSV writer into a temporary file, read it back
 * with a fixed `now`, and compare whole strings. One of them also compares the tray's clock with
 * those of the Home rows and the assistant pills, and another buries the wanted row under
 * megabytes of others. The account test needs no file.
 */
#include "app/StatusMenuLines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "support/Iso8601.h"
#include "support/testing/LocaleEnvironment.h"
#include "ui/home/RecentActivityState.h"
#include "ui/settings/AssistantRow.h"
#include "ui/testing/FakeHomeFacts.h"

namespace tarvo {
namespace {

// Goes through `csvLine`, so quoting and column order follow the log's real format. `ts` must
// parse, because the result is dereferenced unchecked.
std::string rowLine(std::string_view ts, std::string_view app, std::string_view status) {
  TimingRow r;
  r.ts = *iso8601::parse(ts);
  r.app = app;
  r.status = status;
  return TimingRow::csvLine(r) + "\n";
}

// A log file that lives as long as the object. The process id keeps parallel test processes apart,
// but within one process the path is the same each time, so only one may exist at once; the loops
// below meet this by making it inside the body.
struct TempLog {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("menu-log-" + std::to_string(getpid()) + ".csv");
  // The temporary stream closes at the end of the statement, so the contents are written out
  // before a test reads the path.
  explicit TempLog(const std::string& contents) { std::ofstream(path, std::ios::binary) << contents; }
  ~TempLog() { std::filesystem::remove(path); }
};

TEST(MenuStatus, LastCaptureLineForms) {
  const std::string header = std::string(TimingRow::kHeader) + "\n";
  // At 15:00 UTC, the row of 23:59 the day before is only 15 hours and 1 minute old, yet it must
  // read "Yesterday": the line counts calendar days in the given zone, not spans of 24 hours.
  Date now = *iso8601::parse("2026-12-16T15:00:00Z");
  struct Case {
    const char* name;
    std::string log;
    std::string expected;
  } cases[] = {
      {"no rows", header, "No captures yet"},
      {"busy after a capture",
       header + rowLine("2026-12-16T09:05:00Z", "Google  Chrome", "ok") +
           rowLine("2026-12-16T09:06:00Z", "Mail", "busy"),
       "Last capture 9:05\u202FAM \u00B7 Google Chrome"},
      {"yesterday", header + rowLine("2026-12-15T23:59:00Z", "Mail", "fallback"),
       "Last capture Yesterday, 11:59\u202FPM \u00B7 Mail"},
      {"older", header + rowLine("2026-12-14T15:41:00Z", "Mail", "ok-fallbackheader"),
       "Last capture 12/14/26, 3:41\u202FPM \u00B7 Mail"},
      {"assistant status is not a capture",
       header + rowLine("2026-12-16T10:00:00Z", "Mail", "ok;source=mcp:Claude;tool=tarvo_status"),
       "No captures yet"},
      {"assistant capture counts",
       header + rowLine("2026-12-16T10:00:00Z", "Mail", "ok;source=mcp:Claude;tool=tarvo_capture"),
       "Last capture 10:00\u202FAM \u00B7 Mail"},
      {"blank app", header + rowLine("2026-12-16T10:00:00Z", " \t ", "ok"), "Last capture 10:00\u202FAM"},
  };
  for (const auto& c : cases) {
    TempLog log(c.log);
    std::string line = MenuStatus::lastCaptureLine(log.path, now, "UTC", "en_US");
    // ICU versions differ on the space before AM/PM; compare with either.
    std::string plain = c.expected;
    // U+202F takes three bytes in UTF-8, hence the length replaced. Searching again from the start
    // ends once none is left, since the plain space put in cannot match.
    for (auto pos = plain.find("\u202F"); pos != std::string::npos; pos = plain.find("\u202F"))
      plain.replace(pos, 3, " ");
    EXPECT_TRUE(line == c.expected || line == plain) << c.name << ": " << line;
  }
  // A log that does not exist reads like one without captures.
  EXPECT_EQ(MenuStatus::lastCaptureLine("/nonexistent/timings.csv", now, "UTC", "en_US"), "No captures yet");
}

// The tray, the Home rows and the assistants' pills read one locale: the desktop's time locale.
TEST(MenuStatus, TheTrayHomeAndAssistantTimesShareTheDesktopClock) {
  const std::string header = std::string(TimingRow::kHeader) + "\n";
  TempLog log(header + rowLine("2026-12-16T17:58:28Z", "Mail", "ok"));
  const Date at = *iso8601::parse("2026-12-16T17:58:28Z");
  struct Case {
    const char* time;  // LC_TIME, with LANG en_US
    const char *tray, *home, *pill;
  };
  const Case cases[] = {
      {"en_GB.UTF-8", "Last capture 17:58 \u00B7 Mail", "17:58:28", "Last called 16 Dec 2026, 17:58"},
      {"en_US.UTF-8", "Last capture 5:58 PM \u00B7 Mail", "5:58:28 PM", "Last called Dec 16, 2026, 5:58 PM"},
  };
  for (const Case& c : cases) {
    // Made anew for each case and kept alive through the three expectations below, which take
    // their locale and zone from it.
    testing::LocaleEnvironment env(nullptr, c.time, "en_US.UTF-8", "UTC");
    using testing::LocaleEnvironment;
    // Zone and locale are left at their defaults here, unlike in the other tests, so the desktop's
    // settings decide. One minute later is still the same day, which gives the form with the time
    // alone.
    EXPECT_EQ(LocaleEnvironment::plain(MenuStatus::lastCaptureLine(log.path, at + std::chrono::minutes(1))),
              c.tray);
    ActivityRow row;
    row.id = "r";
    row.timestamp = at;
    row.status = "ok";
    testing::FakeRecentActivityFacts home;
    home.rows = {row};
    // Home shows seconds where the tray does not: 17:58:28 against 17:58.
    EXPECT_EQ(LocaleEnvironment::plain(RecentActivityState::build(home, std::nullopt).rows.at(0).time),
              c.home);
    AssistantGrant grant;
    grant.lastCallAt = at;
    EXPECT_EQ(LocaleEnvironment::plain(AssistantRow::pill(grant).text.toStdString()), c.pill);
  }
}

// Whatever lies between it and the end of the log, the newest delivered capture is the one shown.
TEST(MenuStatus, LastCaptureLineFindsTheNewestDeliveredCapture) {
  const std::string header = std::string(TimingRow::kHeader) + "\n";
  const Date now = *iso8601::parse("2026-12-16T15:00:00Z");
  std::string undelivered;  // over 2 MiB of rows that are no delivered capture
  // Size is tested before each addition, so the block ends at 3 MiB or slightly more. The first
  // two statuses fail on their prefix, the third on its tool, so both ways of rejecting a row are
  // exercised at depth.
  while (undelivered.size() < 3 * 1024 * 1024)
    undelivered += rowLine("2026-12-16T09:06:00Z", "Mail", "error-relay") +
                   rowLine("2026-12-16T09:06:00Z", "Mail", "busy") +
                   rowLine("2026-12-16T09:06:00Z", "Mail", "ok;source=mcp:Claude;tool=tarvo_status");
  // In the first case two delivered rows follow the block: 9:07 must win over 9:05, and the busy
  // row of 9:08 must be passed over.
  struct Case {
    const char* name;
    std::string log;
    std::string expected;
  } cases[] = {
      {"near the end",
       header + undelivered + rowLine("2026-12-16T09:05:00Z", "Old", "ok") +
           rowLine("2026-12-16T09:07:00Z", "Notes", "fallback") +
           rowLine("2026-12-16T09:08:00Z", "Mail", "busy"),
       "Last capture 9:07 AM \u00B7 Notes"},
      {"deep beyond 2 MiB", header + rowLine("2026-12-16T09:05:00Z", "Old", "ok") + undelivered,
       "Last capture 9:05 AM \u00B7 Old"},
      {"none", header + undelivered, "No captures yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempLog log(c.log);
    EXPECT_EQ(testing::LocaleEnvironment::plain(MenuStatus::lastCaptureLine(log.path, now, "UTC", "en_US")),
              c.expected);
  }
}

// No state and a refused one give the same enabled item; both signed-in forms are disabled, and
// the generic label is not repeated after "as".
TEST(MenuStatus, AccountItem) {
  EXPECT_EQ(MenuStatus::accountItem(std::nullopt), (MenuStatus::AccountItem{"Signed out", true}));
  EXPECT_EQ(MenuStatus::accountItem(AccountState::refused()), (MenuStatus::AccountItem{"Signed out", true}));
  EXPECT_EQ(MenuStatus::accountItem(AccountState::signedIn("Signed in")),
            (MenuStatus::AccountItem{"Signed in", false}));
  EXPECT_EQ(MenuStatus::accountItem(AccountState::signedIn("Ana")),
            (MenuStatus::AccountItem{"Signed in as Ana", false}));
}

}  // namespace
}  // namespace tarvo
