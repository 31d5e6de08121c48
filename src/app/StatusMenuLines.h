#pragma once
// The status menu's two information lines: the last delivered capture (read from the end of the
// timings log) and the account, fed by the shared AccountMirror.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/Types.h"
#include "ui/home/AccountMirror.h"

namespace tarvo {

namespace MenuStatus {

// "Last capture 3:41 PM · Mail", "Last capture Yesterday, 3:41 PM", "No captures yet": the newest
// delivered capture of the timings log `file`, however far back. The time zone is an Olson id (""
// for the system's) and the locale an ICU locale id ("" for the desktop's). Blocking: for a worker.
std::string lastCaptureLine(const std::filesystem::path& file, Date now, std::string_view timeZoneID = "",
                            std::string_view localeID = "");

struct AccountItem {
  std::string title;
  bool enabled = true;
  bool operator==(const AccountItem&) const = default;
};
AccountItem accountItem(const std::optional<AccountState>& state);

}  // namespace MenuStatus

}  // namespace tarvo
