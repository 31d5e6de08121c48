#include "ui/home/HomePageState.h"

#include "support/PlatformTexts.h"
#include "ui/home/RelayLine.h"

namespace tarvo {
namespace {

const std::string kScreenRecordingOffLine =
    "Screen Recording is off. Screens that can't be read as text will be skipped.";

}  // namespace

HomePageState HomePageState::build(const HomePageInputs& in) {
  HomePageState state;
  state.showsGuide = in.showsFirstRunGuide;
  const std::string openSettings(platformtexts::kOpenSystemSettings);
  state.headerLine = in.readiness.headerLine(in.captureShortcut);
  const auto detailLine = in.readiness.detailLine(in.pasteShortcut);
  switch (in.readiness.which()) {
    case HomeReadiness::Case::signIn:
      state.card = {in.readiness.row().text, std::nullopt, HomeControl::signIn, "Sign in",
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
  static const std::deque<HomeTimingRow> none;
  const auto relay =
      fromRecentPresses(in.accountState, in.pressRows ? *in.pressRows : none, in.lastPressCause);
  if (relay && !isAccountCause(relay->cause))
    state.quietLines.push_back({"relay", relay->text, std::nullopt});
  if (in.screenRecordingRowShown) {
    state.quietLines.push_back(in.screenRecordingOfferPending
                                   ? HomeQuietLine{"screen", kScreenRecordingOffLine,
                                                   "Set up Screen Recording",
                                                   HomeQuietAction::presentScreenRecordingCard}
                                   : HomeQuietLine{"screen", kScreenRecordingOffLine, openSettings,
                                                   HomeQuietAction::openScreenRecordingPane});
  }
  if (in.chromeLine) {
    state.quietLines.push_back(
        in.chromeOfferPending
            ? HomeQuietLine{"chrome", *in.chromeLine, "Set up Chrome", HomeQuietAction::presentChromeCard}
            : HomeQuietLine{"chrome", *in.chromeLine, "Open Permissions", HomeQuietAction::openPermissions});
  }
  return state;
}

}  // namespace tarvo
