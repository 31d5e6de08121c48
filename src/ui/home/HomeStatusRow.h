#pragma once
// The account line of the home page and the relay line worked out from the newest presses.
#include <optional>
#include <string>
#include <vector>

#include "core/RelayCause.h"
#include "core/TimingRow.h"
#include "ui/home/AccountState.h"

namespace tarvo {

struct HomeStatusRow {
  RelayCause cause = RelayCause::other;
  std::string text;

  bool operator==(const HomeStatusRow&) const = default;

  // `pressRows` newest first. An account that needs attention gives its own row; otherwise the
  // newest press that says something about the relay decides. `lastPressCause` is what the
  // pipeline remembers of this process's last failed framing.
  static std::optional<HomeStatusRow> fromRecentPresses(const std::optional<AccountState>& account,
                                                        const std::vector<HomeTimingRow>& pressRows,
                                                        std::optional<RelayCause> lastPressCause);
};

bool isAccountCause(RelayCause cause);

}  // namespace tarvo
