/*
 * Pins the exact wording of the report and the percentile taken from the log. The first two tests
 * hand diagnosticsReport all its inputs, so no log is needed; the third writes a log file and
 * reads it back through timingsP90 without arguments.
 */
#include "ui/state/DiagnosticsReport.h"

#include <gtest/gtest.h>

#include "history/HistoryTestHome.h"

namespace tarvo {
namespace {

// The report prints no timestamp, so one fixed value serves for each row.
HomeTimingRow row(std::string app, std::string path, std::int64_t ms, std::string status = "ok") {
  return {"2026-12-16T07:51:43Z", std::move(app), std::move(path), ms, std::move(status)};
}

TEST(DiagnosticsReportTest, WholeReport) {
  const StatusTileStates states{"Granted", "Ready", "Signed in", "Super+'"};
  const std::string report = diagnosticsReport(
      states, "1.2.0", "6.1.0", {row("Safari", "Text", 812), row("Mail, Inbox", "", 40, "a\nb")},
      "abcdef0123-4-gabcdef0-dirty", 812);
  // The second row shows that fields go in raw: the comma in "Mail, Inbox" stays unquoted, the
  // empty path leaves ", ," and the LF in the status breaks the line. The commit text is cut at
  // its first hyphen, giving abcdef0123.
  EXPECT_EQ(report,
            "Tarvo AI diagnostics\n"
            "App version: 1.2.0\n"
            "Linux version: 6.1.0\n"
            "Tarvo AI 1.2.0 (abcdef0123)\n"
            "p90 last 30: 812 ms\n"
            "Accessibility: Granted\n"
            "Chrome: Ready\n"
            "Account: Signed in\n"
            "Hotkey: Super+'\n"
            "Recent timings (app, path, ms, status):\n"
            "  Safari, Text, 812ms, ok\n"
            "  Mail, Inbox, , 40ms, a\nb");
}

TEST(DiagnosticsReportTest, Variants) {
  std::vector<HomeTimingRow> twelve;
  // The index is both the name's suffix and the milliseconds, so a listed row shows its position:
  // App9 with 9ms is the tenth and last one expected.
  for (int i = 0; i < 12; ++i) twelve.push_back(row("App" + std::to_string(i), "Chrome", i));
  struct Case {
    const char* name;
    std::optional<std::string> account;
    std::vector<HomeTimingRow> rows;
    std::string commit;
    std::optional<std::int64_t> p90;
    std::vector<std::string> contains;
    std::vector<std::string> lacks;
  };
  const Case cases[] = {
      {"no account line",
       std::nullopt,
       {row("A", "Text", 1)},
       "abc1234",
       5,
       {"Chrome: Not checked\nHotkey: Not set\n"},
       {"Account:"}},
      {"no rows",
       "Signed out",
       {},
       "no-git-commit",
       std::nullopt,
       {"p90 last 30: no captures yet\n", "(no-git-commit)",
        "Hotkey: Not set\nRecent timings (app, path, ms, status):\n  (none)"},
       {"ms, ok"}},
      {"ten of twelve",
       "Couldn't check",
       twelve,
       "release-build",
       9,
       {"(release-build)", "  App0, Chrome, 0ms, ok\n", "\n  App9, Chrome, 9ms, ok"},
       {"App10", "App11", "(none)"}},
  };
  for (const Case& c : cases) {
    const std::string report = diagnosticsReport({"Not granted", "Not checked", c.account, "Not set"}, "1.0",
                                                 "6.1.0", c.rows, c.commit, c.p90);
    // Some expected parts span a line break, which also proves that the two lines are neighbours:
    // "Chrome: ..." directly followed by "Hotkey: ..." leaves no room for an account line.
    for (const auto& part : c.contains)
      EXPECT_NE(report.find(part), std::string::npos) << c.name << ": " << part;
    for (const auto& part : c.lacks)
      EXPECT_EQ(report.find(part), std::string::npos) << c.name << ": " << part;
    EXPECT_NE(report.back(), '\n') << c.name;
  }
}

TEST(DiagnosticsReportTest, P90FromTheLog) {
  testing::TestHome home;
  const auto log = TimingRow::timingsFile();
  // No log has been written yet, and a missing file gives none, not zero or an error.
  EXPECT_EQ(timingsP90(), std::nullopt);
  EXPECT_EQ(p90Line(timingsP90()), "p90 last 30: no captures yet");

  std::string text(TimingRow::kHeader);
  text += "\n2026-12-16T07:51:43Z,Mail,text,1,2,812,10,false,0,ok\n";
  testing::TestHome::write(log, text);
  EXPECT_EQ(timingsP90(), 812);
  EXPECT_EQ(p90Line(timingsP90()), "p90 last 30: 812 ms");

  // The first row alone gave 812, but the bad byte in the second lies within the tail that is
  // read, so the whole percentile becomes none.
  testing::TestHome::write(log, text + "2026-12-16T07:51:44Z,Bad\xff,text,1,2,900,10,false,0,ok\n");
  EXPECT_EQ(timingsP90(), std::nullopt);

  // Only the end of the log is read: a bad byte far behind the last 30 rows is never seen.
  std::string deep = text + "2026-12-16T07:51:44Z,Bad\xff,text,1,2,900,10,false,0,ok\n";
  // These rows come to about 160 KB, which puts the bad byte far from the end. The last 30 hold
  // 2970 to 2999; 90 percent of 30 is rank 27, and 2970 + 26 = 2996.
  for (int ms = 0; ms < 3000; ++ms)
    deep += "2026-12-16T07:51:45Z,Mail,text,1,2," + std::to_string(ms) + ",10,false,0,ok\n";
  testing::TestHome::write(log, deep);
  EXPECT_EQ(timingsP90(), 2996);  // the 27th of 2970..2999
}

}  // namespace
}  // namespace tarvo
