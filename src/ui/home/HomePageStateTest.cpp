#include "ui/home/HomePageState.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using R = HomePageInputs::Readiness;

TEST(HomePageStateTest, CardAndHeaderByReadiness) {
  struct Case {
    R readiness;
    std::optional<std::string> headerLine;
    std::optional<std::string> expectedHeader;
    HomeCardState card;
  };
  const Case cases[] = {
      {R::signIn,
       "ignored",
       std::nullopt,
       {"Sign in to start", std::nullopt, HomeControl::signIn, "Sign in", "Opens Settings, Account"}},
      {R::ready,
       "Everything's set.",
       "Everything's set.",
       {"Ready", "Accessibility is on.", std::nullopt, "", ""}},
      {R::accessibilityOff,
       "ignored",
       std::nullopt,
       {"Accessibility is off", "Accessibility is on.", HomeControl::openSystemSettings, "Open Settings",
        "Opens Settings, Permissions"}},
  };
  for (const Case& c : cases) {
    HomePageInputs in;
    in.readiness = c.readiness;
    in.signInText = "Sign in to start";
    in.headerLine = c.headerLine;
    in.detailLine =
        c.readiness == R::signIn ? std::nullopt : std::optional<std::string>("Accessibility is on.");
    const auto state = HomePageState::build(in);
    EXPECT_EQ(state.headerLine, c.expectedHeader) << int(c.readiness);
    EXPECT_EQ(state.card, c.card) << int(c.readiness);
  }
}

TEST(HomePageStateTest, QuietLinesInOrderWithTheirButtons) {
  struct Case {
    const char* what;
    HomePageInputs in;
    std::vector<HomeQuietLine> lines;
  };
  const std::string screen = "Screen Recording is off. Screens that can't be read as text will be skipped.";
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
         in.pressRows = {{"t", "Notes", "Text", 1, "error:http429"}};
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
         in.pressRows = {{"t", "Notes", "Text", 1, "error:http429"}};
       }),
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(HomePageState::build(c.in).quietLines, c.lines) << c.what;
}

}  // namespace
}  // namespace tarvo
