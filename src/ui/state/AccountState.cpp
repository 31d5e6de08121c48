/*
 * Maps a loaded session to the account label or state on display. The pending refusal notice
 * matters only when no session is stored, and an e-mail that is missing or all whitespace falls
 * through to the fixed label.
 */
#include "ui/state/AccountState.h"

#include "support/Text.h"

namespace tarvo {

AccountState AccountState::fromSessionLoad(const SessionLoad& load, bool refusalNoticePending) {
  switch (load.which()) {
    case SessionLoad::Case::signedIn: {
      if (auto first = load.session().firstName()) return signedIn(*first);
      std::string email = text::trimWhitespaceAndNewlines(load.session().email.value_or(""));
      return signedIn(email.empty() ? "Signed in" : email);
    }
    case SessionLoad::Case::unreadable:
      return unreadable();
    case SessionLoad::Case::signedOut:
      return refusalNoticePending ? refused() : signedOut();
  }
  return signedOut();
}

SessionLoad homeSessionLoad() {
  return loadStoredSession();
}

}  // namespace tarvo
