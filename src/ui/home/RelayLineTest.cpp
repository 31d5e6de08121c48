/*
 * Checks the choice of the relay line against a table: each case gives an account, press statuses,
 * a remembered cause and the row expected. The statuses are turned into press rows in the same
 * order and passed to fromRecentPresses. Expected texts are written out in full, so a change of
 * wording in the relay rows fails here too.
 */
#include "ui/home/RelayLine.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Only the status varies between cases; fromRecentPresses reads no other field of a row, so the
// rest is filler.
HomeTimingRow row(std::string status) {
  return {"2026-12-16T10:00:00Z", "Notes", "Text", 100, std::move(status)};
}

TEST(RelayLineTest, RelayLineFromTheNewestPresses) {
  struct Case {
    const char* what;
    std::optional<AccountState> account;
    std::vector<std::string> statuses;  // newest first
    // Empty stands for a process that remembers no failed framing, as after a restart.
    std::optional<RelayCause> lastCause;
    std::optional<HomeStatusRow> expected;
  };
  const auto signedIn = AccountState::signedIn("Ada");
  // Many cases put an older error behind the status under test to show whether the walk goes on.
  // "ok" before "error:http429" must give no row, while "busy" before the same error must give the
  // burst row.
  const Case cases[] = {
      {"no rows", signedIn, {}, std::nullopt, std::nullopt},
      {"newest ok hides an older 429", signedIn, {"ok", "error:http429"}, std::nullopt, std::nullopt},
      {"truncated header is framed",
       signedIn,
       {"ok-truncatedheader", "error:http429"},
       std::nullopt,
       std::nullopt},
      {"busy is passed over",
       signedIn,
       {"busy", "error:http429"},
       std::nullopt,
       HomeStatusRow{RelayCause::burst, "Slow down a moment"}},
      {"fallback header: lead and note",
       signedIn,
       {"ok-fallbackheader"},
       RelayCause::offline,
       HomeStatusRow{RelayCause::offline, "You're offline. Your text was still copied."}},
      {"fallback header without a note",
       signedIn,
       {"ok-fallbackheader"},
       RelayCause::spendCeiling,
       HomeStatusRow{RelayCause::spendCeiling, "Tarvo is busy \u2014 headers are simplified for now"}},
      {"fallback header after a restart",
       signedIn,
       {"ok-fallbackheader", "error:http429"},
       std::nullopt,
       std::nullopt},
      {"chrome fallback stops the walk",
       signedIn,
       {"fallback:chrome-jsDisabled", "error:http429"},
       std::nullopt,
       std::nullopt},
      {"the last cause beats the status",
       signedIn,
       {"error:http429"},
       RelayCause::dailyQuota,
       HomeStatusRow{RelayCause::dailyQuota, "Daily limit reached \u2014 resets at midnight UTC"}},
      {"an account cause as last cause is not used",
       signedIn,
       {"error:http429"},
       RelayCause::signedOut,
       HomeStatusRow{RelayCause::burst, "Slow down a moment"}},
      {"account tokens are passed over; lead only",
       std::nullopt,
       {"error:nokey", "error:network"},
       std::nullopt,
       HomeStatusRow{RelayCause::offline, "You're offline."}},
      {"unknown error tokens and paste rows are passed over",
       signedIn,
       {"paste", "error:noscreenrecording", "ok;source=mcp:claude", "error:http502"},
       std::nullopt,
       HomeStatusRow{RelayCause::upstreamProblem, "Descriptions are unavailable right now."}},
      {"refused reports the account whatever the rows",
       AccountState::refused(),
       {"error:http429"},
       RelayCause::offline,
       HomeStatusRow{RelayCause::sessionRefused, "Signed out \u2014 sign in again in Settings"}},
      {"signed out",
       AccountState::signedOut(),
       {},
       std::nullopt,
       HomeStatusRow{RelayCause::signedOut, "Sign in to start"}},
      {"unreadable",
       AccountState::unreadable(),
       {"ok"},
       std::nullopt,
       HomeStatusRow{RelayCause::keychainUnreadable,
                     "Tarvo can't read its sign-in. Unlock your keychain and press again."}},
  };
  for (const Case& c : cases) {
    std::deque<HomeTimingRow> rows;
    // Appending keeps the order of the table, so the first status listed ends up at the front,
    // where the walk begins.
    for (const auto& s : c.statuses) rows.push_back(row(s));
    // The case's name is printed on a mismatch, and the loop goes on to the remaining cases.
    EXPECT_EQ(fromRecentPresses(c.account, rows, c.lastCause), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tarvo
