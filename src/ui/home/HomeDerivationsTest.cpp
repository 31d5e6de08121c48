// The home page's derivation tables: account state, readiness with its lines, the Chrome tile and
// line, delivered captures, and the retention and paste-last messages.
#include <gtest/gtest.h>

#include "ui/home/HomeModel.h"
#include "ui/home/HomeReadiness.h"
#include "ui/state/AccountState.h"
#include "ui/state/ChromeTileState.h"

namespace tarvo {
namespace {

using Readiness = ChromeReadinessState;

// Only the name and email matter to the account state, so the other three fields are fixed
// fillers.
Session session(std::optional<std::string> name, std::optional<std::string> email) {
  return Session{"r", "a", "d", std::move(name), std::move(email)};
}

// Pins the order in which a label is chosen for a signed-in account, and when a signed-out load
// counts as refused.
TEST(HomeDerivationsTest, AccountStateFromSessionLoad) {
  struct Case {
    SessionLoad load;
    bool noticePending;
    AccountState expected;
  };
  // The name wins and is cut to its first word, so "  Ada Lovelace" gives "Ada". Without a name
  // the trimmed email is used whole, and when both are blank the label is "Signed in". A pending
  // notice turns only the signed-out load into refused; the signed-in and unreadable rows that
  // carry one keep their state.
  const Case cases[] = {
      {SessionLoad::signedIn(session("  Ada Lovelace", "ada@example.com")), false,
       AccountState::signedIn("Ada")},
      {SessionLoad::signedIn(session(std::nullopt, " ada@example.com\n")), false,
       AccountState::signedIn("ada@example.com")},
      {SessionLoad::signedIn(session("   ", "   ")), true, AccountState::signedIn("Signed in")},
      {SessionLoad::unreadable(-25308), true, AccountState::unreadable()},
      {SessionLoad::signedOut(), false, AccountState::signedOut()},
      {SessionLoad::signedOut(), true, AccountState::refused()},
  };
  for (const Case& c : cases) EXPECT_EQ(AccountState::fromSessionLoad(c.load, c.noticePending), c.expected);
}

// Checks the derived readiness together with the two lines built from it, so a change in
// precedence and a change in wording both show up here.
TEST(HomeDerivationsTest, ReadinessAndItsLines) {
  // The lead is looked up by cause, so these rows pin which cause is chosen and not how its text
  // reads.
  const auto lead = [](RelayCause cause) { return RelayRow::forCause(cause).lead; };
  const auto working = ChromeTileState::working();
  const auto unknown = ChromeTileState::reflectsCheckResult();
  struct Case {
    std::optional<AccountState> account;
    bool accessibility;
    ChromeTileState tile;
    HomeReadiness expected;
    std::optional<std::string> header;  // with the shortcut "Super+'"
    std::optional<std::string> detail;  // with the shortcut "Super+;"
    std::optional<std::string> detailNoShortcut;
  };
  // The account is judged first: the signed-out row also has accessibility off, yet asks for
  // sign-in. An account that is not known yet (nullopt) doesn't block, and its row still comes out
  // ready. Accessibility comes next, and a working Chrome doesn't make up for it being off. Chrome
  // itself never prevents readiness; a failing tile only turns ready(true) into ready(false),
  // which drops Chrome from the detail line.
  const Case cases[] = {
      {AccountState::signedOut(), false, working,
       HomeReadiness::signIn({RelayCause::signedOut, lead(RelayCause::signedOut)}), std::nullopt,
       std::nullopt, std::nullopt},
      {AccountState::unreadable(), true, working,
       HomeReadiness::signIn({RelayCause::keychainUnreadable, lead(RelayCause::keychainUnreadable)}),
       std::nullopt, std::nullopt, std::nullopt},
      {AccountState::refused(), true, unknown,
       HomeReadiness::signIn({RelayCause::sessionRefused, lead(RelayCause::sessionRefused)}), std::nullopt,
       std::nullopt, std::nullopt},
      {AccountState::signedIn("Ada"), true, working, HomeReadiness::ready(true),
       "Everything's set. Press Super+' on anything.",
       "Accessibility and Chrome are on. Super+; pastes your last capture wherever you're typing.",
       "Accessibility and Chrome are on."},
      {std::nullopt, true, ChromeTileState::failing("jsDisabled"), HomeReadiness::ready(false),
       "Everything's set. Press Super+' on anything.",
       "Accessibility is on. Super+; pastes your last capture wherever you're typing.",
       "Accessibility is on."},
      {AccountState::signedIn("Ada"), false, working, HomeReadiness::accessibilityOff(), std::nullopt,
       "Tarvo can't read text until it is on.", "Tarvo can't read text until it is on."},
  };
  // The header gets the capture shortcut and the detail line the paste-last one. They differ here
  // so that swapping them would fail.
  for (const Case& c : cases) {
    const HomeReadiness r = HomeReadiness::derive(c.account, c.accessibility, c.tile);
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(r.headerLine("Super+'"), c.header);
    EXPECT_EQ(r.detailLine("Super+;"), c.detail);
    EXPECT_EQ(r.detailLine(std::nullopt), c.detailNoShortcut);
  }
  // Without a capture shortcut the header keeps its first sentence and drops the one about
  // pressing.
  EXPECT_EQ(HomeReadiness::ready(false).headerLine(std::nullopt), "Everything's set.");
}

// Rows run from newest to oldest, and the first one that says anything about Chrome decides the
// tile. Rows that say nothing are passed over.
TEST(HomeDerivationsTest, ChromeTileFromTheNewestDecidingRow) {
  using Rows = std::vector<HomeTimingRow>;
  // Only the label and status vary; the remaining fields are the same in each row.
  auto row = [](std::string label, std::string status) {
    return HomeTimingRow{"t", "App", label, 1, status};
  };
  struct Case {
    Rows newestFirst;
    ChromeTileState expected;
  };
  // A plain "ok" counts only under the label "Chrome", so in the second case the newer "Text" row
  // is skipped and the older fallback gives "jsDisabled". A "fallback:chrome-" status counts under
  // other labels too, and what follows the prefix becomes the reason. Once a newer Chrome row is
  // ok, an older failure no longer matters. Busy, paste and error rows decide nothing, and with no
  // deciding row the tile falls back to the check result.
  const Case cases[] = {
      {{}, ChromeTileState::reflectsCheckResult()},
      {{row("Text", "ok"), row("Text", "fallback:chrome-jsDisabled")},
       ChromeTileState::failing("jsDisabled")},
      {{row("Chrome", "ok-truncatedheader"), row("Chrome", "fallback:chrome-notRunning")},
       ChromeTileState::working()},
      {{row("Chrome", "ok;source=mcp:Claude"), row("Text", "fallback:chrome-x")}, ChromeTileState::working()},
      {{row("Chrome", "busy"), row("Chrome", "paste"), row("Chrome", "error:offline")},
       ChromeTileState::reflectsCheckResult()},
      {{row("Chrome", "error:offline"), row("Screenshot", "fallback:chrome-automationRefused")},
       ChromeTileState::failing("automationRefused")},
  };
  for (const Case& c : cases) EXPECT_EQ(ChromeTileState::fromRecentEntries(c.newestFirst), c.expected);
}

// Covers how the tile and the saved readiness combine: what recent captures showed outranks the
// saved value, which is used only when they showed nothing.
TEST(HomeDerivationsTest, ChromeTextAndLine) {
  const auto failing = ChromeTileState::failing("notRunning");
  const auto unknown = ChromeTileState::reflectsCheckResult();
  struct Case {
    ChromeTileState tile;
    Readiness readiness;
    std::string text;
    std::optional<std::string> line;
  };
  // Working ignores a saved notSetUp, and failing ignores a saved ready. The line appears only
  // when there is something to put right, so "Not checked", "Ready" and "Working" have none. When
  // present it is the tile text behind "Chrome — ".
  const Case cases[] = {
      {ChromeTileState::working(), Readiness::notSetUp, "Working", std::nullopt},
      {unknown, Readiness::notChecked, "Not checked", std::nullopt},
      {unknown, Readiness::ready, "Ready", std::nullopt},
      {unknown, Readiness::notSetUp, "Not set up", "Chrome — Not set up"},
      {failing, Readiness::ready, "Not working — Chrome wasn't running",
       "Chrome — Not working — Chrome wasn't running"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.tile.text(c.readiness), c.text);
    EXPECT_EQ(chromeLine(c.tile, c.readiness), c.line);
    // hasChromeLine must agree with chromeLine in each case, so that a caller asking one is not
    // contradicted by the other.
    EXPECT_EQ(c.tile.hasChromeLine(c.readiness), c.line.has_value());
  }
}

// A status counts as delivered when it is "ok" or "fallback", alone or with a suffix. "okay" shows
// that sharing the first letters is not enough. A ";source=" part rules a row out even when the
// rest would pass, although the same "ok;source=mcp:Claude" status does make the Chrome tile
// working.
TEST(HomeDerivationsTest, DeliveredCaptures) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"ok", true},
      {"ok-fallbackheader", true},
      {"ok-truncatedheader", true},
      {"fallback", true},
      {"fallback:chrome-jsDisabled", true},
      {"busy", false},
      {"error:offline", false},
      {"paste", false},
      {"ok;source=mcp:Claude", false},
      {"fallback:chrome-x;source=mcp:Claude", false},
      {"okay", false},
  };
  // The status is printed on failure, since all cases share this one expectation.
  for (const auto& [status, delivered] : cases)
    EXPECT_EQ(HomeModel::isDeliveredCapture(status), delivered) << status;
}

// Both messages are built from plain values, so no model or window is needed.
TEST(HomeDerivationsTest, RetentionAndPasteLastMessages) {
  EXPECT_EQ(HomeModel::retentionSweepMessage(1, CaptureRetention::sevenDays),
            "Deleted 1 captures older than 7 days. Change this in Settings ▸ General.");
  EXPECT_EQ(HomeModel::retentionSweepMessage(12, CaptureRetention::twentyFourHours),
            "Deleted 12 captures older than 24 hours. Change this in Settings ▸ General.");
  // With retention off there is no age to name, so that phrase is left out and the rest of the
  // sentence stays.
  EXPECT_EQ(HomeModel::retentionSweepMessage(3, CaptureRetention::off),
            "Deleted 3 captures. Change this in Settings ▸ General.");

  // Only the plain "paste" status names the app. The known failures have fixed texts, while an
  // unknown suffix or a status that isn't a paste gives no message at all.
  const std::vector<std::pair<std::string, std::optional<std::string>>> paste = {
      {"paste", "Pasted last capture into Mail"},
      {"paste:nocapture", "No capture to paste yet"},
      {"paste:noaccess", "Tarvo isn't allowed to send keystrokes yet"},
      {"paste:pasteboardfailed", "Couldn't paste — try again"},
      {"paste:other", std::nullopt},
      {"ok", std::nullopt},
  };
  for (const auto& [status, message] : paste) EXPECT_EQ(HomeModel::pasteLastMessage(status, "Mail"), message);
}

}  // namespace
}  // namespace tarvo
