/*
 * Works out the part of the home page above the tiles from the facts it is given, without touching
 * widgets or services. Readiness decides the header line and the status card; the quiet lines
 * follow in the fixed order relay, screen, chrome. The screen and Chrome lines each carry a button
 * that offers a set-up card while that offer is pending, and leads to settings otherwise.
 */
#include "ui/home/HomePageState.h"

#include "support/PlatformTexts.h"
#include "ui/home/RelayLine.h"

namespace tarvo {
namespace {

const std::string kScreenRecordingOffLine =
    "Screen Recording is off. Screens that can't be read as text will be skipped.";

}  // namespace

HomePageState HomePageState::build(const HomePageFacts& model) {
  HomePageState state;
  state.showsGuide = model.showsFirstRunGuide();
  const std::string openSettings(platformtexts::kOpenSystemSettings);
  const HomeReadiness readiness = model.readiness();
  state.headerLine = readiness.headerLine(model.captureShortcut());
  const auto detailLine = readiness.detailLine(model.pasteShortcut());
  switch (readiness.which()) {
    case HomeReadiness::Case::signIn:
      // The title comes from the readiness row, so it can differ with the cause. The detail line
      // is left out here.
      state.card = {readiness.row().text, std::nullopt, HomeControl::signIn, "Sign in",
                    "Opens Settings, Account"};
      break;
    case HomeReadiness::Case::ready:
      state.card = {"Ready", detailLine, std::nullopt, {}, {}};
      break;
    case HomeReadiness::Case::accessibilityOff:
      state.card = {"Accessibility is off", detailLine, HomeControl::openSystemSettings, openSettings,
                    "Opens Settings, Permissions"};
      break;
  }

  // The card reports the account; the relay line never repeats it.
  const auto relay = fromRecentPresses(model.accountState(), model.pressRows(), model.lastPressCause());
  // A press that ended in "error:http429" gives "Slow down a moment" for a signed-in user, but no
  // line when signed out, as the card then asks for the sign-in.
  if (relay && !isAccountCause(relay->cause))
    state.quietLines.push_back({"relay", relay->text, std::nullopt});
  if (model.screenRecordingRowShown()) {
    state.quietLines.push_back(model.screenRecordingOfferPending()
                                   ? HomeQuietLine{"screen", kScreenRecordingOffLine,
                                                   "Set up Screen Recording",
                                                   HomeQuietAction::presentScreenRecordingCard}
                                   : HomeQuietLine{"screen", kScreenRecordingOffLine, openSettings,
                                                   HomeQuietAction::openScreenRecordingPane});
  }
  if (const auto chrome = chromeLine(model.chromeTileState(), model.chromeReadiness())) {
    state.quietLines.push_back(
        model.chromeOfferPending()
            ? HomeQuietLine{"chrome", *chrome, "Set up Chrome", HomeQuietAction::presentChromeCard}
            : HomeQuietLine{"chrome", *chrome, "Open Permissions", HomeQuietAction::openPermissions});
  }
  return state;
}

}  // namespace tarvo
