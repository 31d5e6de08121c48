#pragma once
// The status menu's two information lines: the last delivered capture (from the tail of the
// timings log) and the account, fed by the shared AccountMirror.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/TimingRow.h"
#include "ui/home/AccountMirror.h"

namespace tarvo {

namespace MenuStatus {

inline const std::vector<std::size_t> kTailSizes = {65536, 524288, 2097152};

// Delivered-capture rows of the log's tail, newest first; grows the tail until one is found.
std::vector<HomeTimingRow> recentTimingRows(const std::filesystem::path& file,
                                            const std::vector<std::size_t>& tailSizes = kTailSizes);
std::optional<std::pair<HomeTimingRow, Date>> latestCaptureRow(const std::vector<HomeTimingRow>& rows);
// "Last capture 3:41 PM · Mail", "Last capture Yesterday, 3:41 PM", "No captures yet". The time
// zone is an Olson id ("" for the system's) and the locale an ICU locale id ("" for the desktop's).
std::string lastCaptureLine(const std::vector<HomeTimingRow>& rows, Date now,
                            std::string_view timeZoneID = "", std::string_view localeID = "");

struct AccountItem {
  std::string title;
  bool enabled = true;
  bool operator==(const AccountItem&) const = default;
};
AccountItem accountItem(const std::optional<AccountState>& state);

}  // namespace MenuStatus

}  // namespace tarvo
