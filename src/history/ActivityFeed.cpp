#include "history/ActivityFeed.h"

#include <algorithm>
#include <deque>
#include <map>

#include "core/Capture.h"
#include "history/MCPActivity.h"

namespace tarvo {

std::vector<ActivityRow> activityRows(const std::vector<HomeTimingRow>& rows,
                                      const std::vector<SavedCapture>& captures, std::int64_t limit) {
  // Exact instants only: a row and its file carry the same whole second by construction.
  std::map<Date, std::deque<const SavedCapture*>> byInstant;
  for (const auto& capture : captures) byInstant[capture.timestamp].push_back(&capture);

  std::vector<ActivityRow> out;
  out.reserve(rows.size() + captures.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const HomeTimingRow& row = rows[i];
    ActivityRow activity;
    // Counted from the oldest row, so that a row keeps its id while newer rows arrive.
    activity.id = row.time + "#" + std::to_string(rows.size() - 1 - i);
    activity.app = row.app;
    activity.pathLabel = row.pathLabel;
    activity.status = row.status;
    activity.summary = MCPActivity::windowPictureText(row.status, row.app);
    if (auto date = TimingRow::parseTimestamp(row.time)) {
      activity.timestamp = *date;
      auto found = byInstant.find(*date);
      if (found != byInstant.end() && !found->second.empty()) {
        activity.capture = *found->second.front();
        found->second.pop_front();
      }
    } else {
      activity.timestamp = Date::min();
    }
    out.push_back(std::move(activity));
  }
  // Leftover captures in instant order; the stable sort below restores newest first while captures
  // of one instant keep their list order.
  for (auto& [instant, left] : byInstant) {
    for (const SavedCapture* capture : left) {
      ActivityRow activity;
      activity.id = capture->id;
      activity.timestamp = capture->timestamp;
      activity.app = capture->app;
      if (auto path = capturePathFromRawValue(capture->path)) activity.pathLabel = displayLabel(*path);
      activity.status = capture->status;
      activity.capture = *capture;
      out.push_back(std::move(activity));
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const ActivityRow& a, const ActivityRow& b) { return a.timestamp > b.timestamp; });
  const auto keep =
      static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, static_cast<std::int64_t>(out.size())));
  out.resize(keep);
  return out;
}

}  // namespace tarvo
