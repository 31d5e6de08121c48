#include "ui/home/HomePageState.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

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
    HomePageInputs in;
    in.readiness = c.readiness;
    in.captureShortcut = c.captureShortcut;
    in.pasteShortcut = "Super+;";
    const auto state = HomePageState::build(in);
    EXPECT_EQ(state.headerLine, c.expectedHeader) << int(c.readiness.which());
    EXPECT_EQ(state.card, c.card) << int(c.readiness.which());
  }
}

TEST(HomePageStateTest, QuietLinesInOrderWithTheirButtons) {
  struct Case {
    const char* what;
    HomePageInputs in;
    std::vector<HomeQuietLine> lines;
  };
  const std::string screen = "Screen Recording is off. Screens that can't be read as text will be skipped.";
  static const std::deque<HomeTimingRow> rate = {{"t", "Notes", "Text", 1, "error:http429"}};
  auto with = [](auto change) {
    HomePageInputs in;
    in.accountState = AccountState::signedIn("Ada");
    change(in);
    return in;
  };
  const Case cases[] = {
      {"nothing to say", with([](HomePageInputs&) {}), {}},
      {"all three, offers pending",
       with([](HomePageInputs& in) {
         in.pressRows = &rate;
         in.screenRecordingRowShown = true;
         in.screenRecordingOfferPending = true;
         in.chromeLine = "Chrome \u2014 Not working \u2014 x";
         in.chromeOfferPending = true;
       }),
       {{"relay", "Slow down a moment", std::nullopt, HomeQuietAction::none},
        {"screen", screen, "Set up Screen Recording", HomeQuietAction::presentScreenRecordingCard},
        {"chrome", "Chrome \u2014 Not working \u2014 x", "Set up Chrome",
         HomeQuietAction::presentChromeCard}}},
      {"answered cards lead to settings",
       with([](HomePageInputs& in) {
         in.screenRecordingRowShown = true;
         in.chromeLine = "Chrome \u2014 Not set up";
       }),
       {{"screen", screen, "Open Settings", HomeQuietAction::openScreenRecordingPane},
        {"chrome", "Chrome \u2014 Not set up", "Open Permissions", HomeQuietAction::openPermissions}}},
      {"an account cause never makes a relay line",
       with([](HomePageInputs& in) {
         in.accountState = AccountState::signedOut();
         in.pressRows = &rate;
       }),
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(HomePageState::build(c.in).quietLines, c.lines) << c.what;
}

}  // namespace
}  // namespace tarvo
