/*
 * Checks the home page's state builder against fake facts, with no page or widgets involved. One
 * table sets a readiness and a capture shortcut and compares the header and the whole card. The
 * other compares the complete list of quiet lines, so a wrong order, text, button or action fails,
 * and so does an extra line.
 */
#include "ui/home/HomePageState.h"

#include <gtest/gtest.h>

#include "ui/testing/FakeHomeFacts.h"

namespace tarvo {
namespace {

using testing::FakeHomePageFacts;

// The ready case stands twice because its header depends on the capture shortcut: with none
// stored, the sentence that names the keys is dropped.
TEST(HomePageStateTest, CardAndHeaderByReadiness) {
  struct Case {
    HomeReadiness readiness;
    std::optional<std::string> captureShortcut;
    std::optional<std::string> expectedHeader;
    HomeCardState card;
  };
  // Only the ready page has a header line, whatever the shortcuts are.
  const Case cases[] = {
      {HomeReadiness::signIn({RelayCause::signedOut, "Sign in to start"}),
       "Super+'",
       std::nullopt,
       {"Sign in to start", std::nullopt, HomeControl::signIn, "Sign in", "Opens Settings, Account"}},
      {HomeReadiness::ready(false),
       "Super+'",
       "Everything's set. Press Super+' on anything.",
       {"Ready", "Accessibility is on. Super+; pastes your last capture wherever you're typing.",
        std::nullopt, "", ""}},
      {HomeReadiness::ready(false),
       std::nullopt,
       "Everything's set.",
       {"Ready", "Accessibility is on. Super+; pastes your last capture wherever you're typing.",
        std::nullopt, "", ""}},
      {HomeReadiness::accessibilityOff(),
       "Super+'",
       std::nullopt,
       {"Accessibility is off", "Tarvo can't read text until it is on.", HomeControl::openSystemSettings,
        "Open Settings", "Opens Settings, Permissions"}},
  };
  for (const Case& c : cases) {
    FakeHomePageFacts model;
    model.ready = c.readiness;
    model.capture = c.captureShortcut;
    // The same paste shortcut serves all cases, which is why both ready cards expect "Super+;" in
    // their detail.
    model.paste = "Super+;";
    const auto state = HomePageState::build(model);
    EXPECT_EQ(state.headerLine, c.expectedHeader) << int(c.readiness.which());
    EXPECT_EQ(state.card, c.card) << int(c.readiness.which());
  }
}

TEST(HomePageStateTest, QuietLinesInOrderWithTheirButtons) {
  struct Case {
    const char* what;
    FakeHomePageFacts model;
    std::vector<HomeQuietLine> lines;
  };
  const std::string screen = "Screen Recording is off. Screens that can't be read as text will be skipped.";
  const std::deque<HomeTimingRow> rate = {{"t", "Notes", "Text", 1, "error:http429"}};
  // Starts each case from a fresh signed-in fake and applies one change to it, so cases can't
  // affect each other.
  auto with = [](auto change) {
    FakeHomePageFacts model;
    model.account = AccountState::signedIn("Ada");
    change(model);
    return model;
  };
  const Case cases[] = {
      {"nothing to say", with([](FakeHomePageFacts&) {}), {}},
      {"all three, offers pending",
       with([&](FakeHomePageFacts& model) {
         model.presses = rate;
         model.screenRow = true;
         model.screenOffer = true;
         // Here the failing tile gives the Chrome line its text; in the next case the readiness
         // check does, with the tile left at the fake's default.
         model.tile = ChromeTileState::failing("notRunning");
         model.chromeOffer = true;
       }),
       {{"relay", "Slow down a moment", std::nullopt, HomeQuietAction::none},
        {"screen", screen, "Set up Screen Recording", HomeQuietAction::presentScreenRecordingCard},
        {"chrome", "Chrome \u2014 Not working \u2014 Chrome wasn't running", "Set up Chrome",
         HomeQuietAction::presentChromeCard}}},
      {"answered cards lead to settings",
       with([](FakeHomePageFacts& model) {
         model.screenRow = true;
         model.chromeCheck = ChromeReadinessState::notSetUp;
       }),
       {{"screen", screen, "Open Settings", HomeQuietAction::openScreenRecordingPane},
        {"chrome", "Chrome \u2014 Not set up", "Open Permissions", HomeQuietAction::openPermissions}}},
      {"an account cause never makes a relay line",
       with([&](FakeHomePageFacts& model) {
         // Replaces the signed-in account that the helper set. The press is the one that gave a
         // relay line above, so the account alone makes the difference.
         model.account = AccountState::signedOut();
         model.presses = rate;
       }),
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(HomePageState::build(c.model).quietLines, c.lines) << c.what;
}

}  // namespace
}  // namespace tarvo
