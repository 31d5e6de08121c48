#pragma once
// The home page's relay line, worked out from the newest presses.
#include <deque>
#include <optional>

#include "core/RelayCause.h"
#include "core/TimingRow.h"
#include "ui/home/HomeReadiness.h"
#include "ui/state/AccountState.h"

namespace tarvo {

// `pressRows` newest first. An account that needs attention gives its own row; otherwise the
// newest press that says something about the relay decides. `lastPressCause` is what the
// pipeline remembers of this process's last failed framing.
std::optional<HomeStatusRow> fromRecentPresses(const std::optional<AccountState>& account,
                                               const std::deque<HomeTimingRow>& pressRows,
                                               std::optional<RelayCause> lastPressCause);

bool isAccountCause(RelayCause cause);

}  // namespace tarvo
