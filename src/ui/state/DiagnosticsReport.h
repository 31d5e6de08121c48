#pragma once
// The plain-text report "Copy diagnostics" puts on the clipboard for a support message, and the
// capture-speed line the settings page shows on its own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/TimingRow.h"

namespace tarvo {

// The status lines of the report, as shown.
struct StatusTileStates {
  std::string accessibility;           // "Granted" / "Not granted"
  std::string chrome;                  // "Not checked" / "Not set up" / "Ready"
  std::optional<std::string> account;  // none: the report has no account line
  std::string hotkey;                  // the capture shortcut's display text, or "Not set"

  bool operator==(const StatusTileStates&) const = default;
};

// The timings log as UTF-8 text; none when it is missing, unreadable or not UTF-8.
std::optional<std::string> timingsLogText();
// The 90th-percentile total capture time over the log's last 30 rows; none without a usable row.
// Without the text, read from the log's end (none when what is read is not UTF-8). Blocking.
std::optional<std::int64_t> timingsP90();
std::optional<std::int64_t> timingsP90(const std::optional<std::string>& logText);
// "p90 last 30: 812 ms", or "p90 last 30: no captures yet".
std::string p90Line(std::optional<std::int64_t> p90);

// The report's lines joined by LF. Rows are listed in the given order, at most ten of them; no
// field is quoted or trimmed.
std::string diagnosticsReport(const StatusTileStates& states, std::string_view appVersion,
                              std::string_view osVersion, const std::vector<HomeTimingRow>& rows,
                              std::string_view buildCommit, std::optional<std::int64_t> p90);

}  // namespace tarvo
