/*
 * Picks at most one status row for the home page. The account is judged first, and any case but
 * signed in decides alone; after that the press rows are walked until one settles the matter. A
 * success ends the walk with no row, an error with a known relay cause ends it with that row, and
 * statuses that say nothing about the relay are stepped over.
 */
#include "ui/home/RelayLine.h"

#include <string_view>

namespace tarvo {
namespace {

HomeStatusRow rowOf(RelayCause cause, bool withNote) {
  const RelayRow relay = RelayRow::forCause(cause);
  std::string text = relay.lead;
  if (withNote && relay.note) text += " " + *relay.note;
  return {cause, std::move(text)};
}

}  // namespace

bool isAccountCause(RelayCause cause) {
  return cause == RelayCause::signedOut || cause == RelayCause::keychainUnreadable ||
         cause == RelayCause::sessionRefused;
}

std::optional<HomeStatusRow> fromRecentPresses(const std::optional<AccountState>& account,
                                               const std::deque<HomeTimingRow>& pressRows,
                                               std::optional<RelayCause> lastPressCause) {
  if (account) {
    switch (account->which()) {
      case AccountState::Case::signedOut:
        return rowOf(RelayCause::signedOut, false);
      case AccountState::Case::unreadable:
        return rowOf(RelayCause::keychainUnreadable, false);
      case AccountState::Case::refused:
        return rowOf(RelayCause::sessionRefused, false);
      case AccountState::Case::signedIn:
        break;
    }
  }
  for (const HomeTimingRow& row : pressRows) {
    const std::string_view status = row.status;
    if (status == "ok" || status == "ok-truncatedheader") return std::nullopt;
    if (status == "ok-fallbackheader" || status == "fallback" || status.starts_with("fallback:chrome-")) {
      // Framed with a simplified header: only this run's own failure can say why.
      if (!lastPressCause) return std::nullopt;
      return rowOf(*lastPressCause, true);
    }
    if (status.starts_with("error:")) {
      // Drops "error:", so "error:http429" is looked up as "http429". Account causes are skipped
      // here because only the account state may report them.
      const auto fromStatus = relayCause(status.substr(6));
      if (!fromStatus || isAccountCause(*fromStatus)) continue;
      // The remembered cause wins over the row's own token, unless it is an account cause.
      const RelayCause cause =
          lastPressCause && !isAccountCause(*lastPressCause) ? *lastPressCause : *fromStatus;
      return rowOf(cause, false);
    }
  }
  return std::nullopt;
}

}  // namespace tarvo
