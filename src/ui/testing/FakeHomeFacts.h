/*
 * Two stand-alone fact sources whose overrides hand back fields unchanged. Nothing is computed or
 * checked between fields, so a test can set up any combination directly, even one the real model
 * would not reach. A builder reads through the const interface, and a field changed between two
 * builds shows in the second.
 */
#pragma once
// The home model's values as plain fields, for the home builders' tests and the screenshot
// gallery: each fake answers its builder's reads from what the test set. Header-only.
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/home/HomePageState.h"
#include "ui/home/RecentActivityState.h"

namespace tarvo::testing {

struct FakeHomePageFacts final : HomePageFacts {
  HomeReadiness ready = HomeReadiness::ready(false);
  std::optional<std::string> capture;
  std::optional<std::string> paste;
  bool guide = false;
  std::optional<AccountState> account;
  // pressRows returns a reference to this deque, so the fake must outlive its use, and changing
  // the deque can invalidate iterators a builder still holds.
  std::deque<HomeTimingRow> presses;
  std::optional<RelayCause> cause;
  bool screenRow = false;
  bool screenOffer = false;
  bool chromeOffer = false;
  // By default no capture has decided about Chrome, so the text follows chromeCheck; set this to
  // working or failing to let captures decide instead.
  ChromeTileState tile = ChromeTileState::reflectsCheckResult();
  ChromeReadinessState chromeCheck = ChromeReadinessState::notChecked;

  HomeReadiness readiness() const override { return ready; }
  std::optional<std::string> captureShortcut() const override { return capture; }
  std::optional<std::string> pasteShortcut() const override { return paste; }
  bool showsFirstRunGuide() const override { return guide; }
  const std::optional<AccountState>& accountState() const override { return account; }
  const std::deque<HomeTimingRow>& pressRows() const override { return presses; }
  std::optional<RelayCause> lastPressCause() const override { return cause; }
  bool screenRecordingRowShown() const override { return screenRow; }
  bool screenRecordingOfferPending() const override { return screenOffer; }
  bool chromeOfferPending() const override { return chromeOffer; }
  const ChromeTileState& chromeTileState() const override { return tile; }
  ChromeReadinessState chromeReadiness() const override { return chromeCheck; }
};

struct FakeRecentActivityFacts final : RecentActivityFacts {
  std::vector<ActivityRow> rows;  // newest first
  std::set<std::string> announcers;
  // Set apart from rows: adding rows does not raise it, so a test that wants the two to agree sets
  // both.
  std::int64_t saved = 0;
  std::optional<std::string> copied;
  bool saving = true;
  std::optional<std::string> prune;
  // A plain string, unlike the optional shortcuts of the page facts, so the text for a missing
  // shortcut is spelled out here.
  std::string hotkey = "Not set";
  bool loaded = true;

  const std::vector<ActivityRow>& entries() const override { return rows; }
  const std::set<std::string>& unreadableAnnouncers() const override { return announcers; }
  std::int64_t savedCount() const override { return saved; }
  const std::optional<std::string>& copiedID() const override { return copied; }
  bool savingEnabled() const override { return saving; }
  const std::optional<std::string>& pruneNotice() const override { return prune; }
  const std::string& hotkeyDescription() const override { return hotkey; }
  bool historyLoaded() const override { return loaded; }
};

}  // namespace tarvo::testing
