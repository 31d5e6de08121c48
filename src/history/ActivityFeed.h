#pragma once
// The home page's recent activity: timings rows joined with the saved captures of the same press.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/TimingRow.h"
#include "history/CaptureStore.h"
#include "support/Types.h"

namespace tarvo {

struct ActivityRow {
  // A timings row's time, "#" and its position in the given rows counted from the oldest (0); a
  // leftover capture's file name.
  std::string id;
  Date timestamp;  // Date::min() when a timings row's time cannot be read
  std::string app;
  std::string pathLabel;  // "Text", "Chrome", "Screenshot" or empty
  std::string status;
  std::optional<SavedCapture> capture;
  std::optional<std::string> summary;  // only an assistant's window-picture row has one

  bool operator==(const ActivityRow&) const = default;
};

// `rows` newest first (as homeRows gives them), `captures` newest first (as CaptureStore::list
// gives them). A capture joins the first unmatched row of exactly its instant; captures left over
// become rows of their own. Newest first (stable), at most `limit` rows (negative counts as 0).
std::vector<ActivityRow> activityRows(const std::vector<HomeTimingRow>& rows,
                                      const std::vector<SavedCapture>& captures, std::int64_t limit);

}  // namespace tarvo
