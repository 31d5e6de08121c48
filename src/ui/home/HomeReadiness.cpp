/*
 * Checks the account first, then the Accessibility trust, and keeps the first that needs the user;
 * when neither does, the result is ready, and the Chrome tile only changes its wording. The cause
 * found for the account also picks the text of the sign-in row. headerLine and detailLine work
 * from the stored result alone, so both speak for the same case.
 */
#include "ui/home/HomeReadiness.h"

namespace tarvo {

HomeReadiness HomeReadiness::derive(const std::optional<AccountState>& account, bool accessibilityGranted,
                                    const ChromeTileState& tile) {
  // Without an account state, as with signedIn, no cause is set and the Accessibility check
  // decides.
  if (account) {
    std::optional<RelayCause> cause;
    switch (account->which()) {
      case AccountState::Case::signedOut:
        cause = RelayCause::signedOut;
        break;
      case AccountState::Case::unreadable:
        cause = RelayCause::keychainUnreadable;
        break;
      case AccountState::Case::refused:
        cause = RelayCause::sessionRefused;
        break;
      case AccountState::Case::signedIn:
        break;
    }
    if (cause) return signIn(HomeStatusRow{*cause, RelayRow::forCause(*cause).lead});
  }
  if (!accessibilityGranted) return accessibilityOff();
  return ready(tile.which() == ChromeTileState::Case::working);
}

std::optional<std::string> HomeReadiness::headerLine(
    const std::optional<std::string>& captureShortcut) const {
  if (case_ != Case::ready) return std::nullopt;
  if (!captureShortcut) return "Everything's set.";
  return "Everything's set. Press " + *captureShortcut + " on anything.";
}

std::optional<std::string> HomeReadiness::detailLine(const std::optional<std::string>& pasteShortcut) const {
  switch (case_) {
    case Case::signIn:
      return std::nullopt;
    case Case::accessibilityOff:
      return "Tarvo can't read text until it is on.";
    case Case::ready: {
      std::string line = chromeWorking_ ? "Accessibility and Chrome are on." : "Accessibility is on.";
      if (pasteShortcut) line += " " + *pasteShortcut + " pastes your last capture wherever you're typing.";
      return line;
    }
  }
  return std::nullopt;
}

}  // namespace tarvo
