#include "ui/home/HomeRowIndex.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "core/Capture.h"
#include "history/CaptureStatusText.h"
#include "history/MCPActivity.h"
#include "ui/home/HomeModel.h"

namespace tarvo {

HomeRowIndex::HomeRowIndex(std::string timeZoneId)
    : timeZoneId_(std::move(timeZoneId)), days_(std::make_unique<DayStarts>(timeZoneId_)) {}

HomeRowIndex::~HomeRowIndex() = default;

void HomeRowIndex::clear() {
  rows_.clear();
  times_.clear();
  order_.clear();
  chrome_ = ChromeTileState::reflectsCheckResult();
  delivered_ = 0;
  statusCounts_.clear();
  unreadable_.clear();
  firstUnreadable_.clear();
}

void HomeRowIndex::append(std::vector<HomeTimingRow> rows) {
  for (HomeTimingRow& row : rows) {
    const Seq seq = times_.size();
    const Date time = TimingRow::parseTimestamp(row.time).value_or(Date::min());
    times_.push_back(time);
    order_.insert(Key{time, seq});
    // Appended rows are newer, so a deciding one replaces what older rows said.
    if (auto decided = ChromeTileState::decidedBy(row)) chrome_ = std::move(*decided);
    delivered_ += HomeModel::isDeliveredCapture(row.status);
    ++statusCounts_[row.status];
    rows_.push_front(std::move(row));
    if (unreadableStatuses().contains(rows_.front().status)) {
      unreadable_.push_back(seq);
      noteUnreadable(seq, time);
    }
  }
}

void HomeRowIndex::setTimeZone(const std::string& timeZoneId) {
  if (timeZoneId == timeZoneId_) return;
  timeZoneId_ = timeZoneId;
  days_ = std::make_unique<DayStarts>(timeZoneId_);
  firstUnreadable_.clear();
  for (Seq seq : unreadable_) noteUnreadable(seq, times_[seq]);
}

// The oldest row of each (status, app, day) wins; of rows of one instant, the one read last.
void HomeRowIndex::noteUnreadable(Seq seq, Date time) {
  const HomeTimingRow& r = row(seq);
  const Key key{time, seq};
  auto [it, inserted] = firstUnreadable_.try_emplace({r.status, r.app, days_->of(time)}, key);
  if (!inserted && (time < it->second.time || (time == it->second.time && seq > it->second.seq)))
    it->second = key;
}

bool HomeRowIndex::hasStatus(std::string_view status) const {
  auto it = statusCounts_.find(status);
  return it != statusCounts_.end() && it->second > 0;
}

std::string HomeRowIndex::rowID(Seq seq) const {
  return row(seq).time + "#" + std::to_string(seq);
}

std::set<std::string> HomeRowIndex::unreadableIDs() const {
  std::set<std::string> ids;
  for (const auto& [group, key] : firstUnreadable_) ids.insert(rowID(key.seq));
  return ids;
}

// Walks the rows and the captures newest first, both already in order, and stops at `limit`: a
// capture joins the n-th newest row of its instant when it is the n-th capture of that instant in
// list order; the others stand alone after the rows of their instant.
std::vector<ActivityRow> HomeRowIndex::entries(
    const std::vector<std::shared_ptr<const SavedCapture>>& captures, std::size_t limit) const {
  constexpr Seq kLast = std::numeric_limits<Seq>::max();
  auto rowsAt = [&](Date instant) {
    return static_cast<std::size_t>(
        std::distance(order_.lower_bound(Key{instant, 0}), order_.upper_bound(Key{instant, kLast})));
  };
  struct Newer {
    bool operator()(const std::shared_ptr<const SavedCapture>& c, Date t) const { return c->timestamp > t; }
    bool operator()(Date t, const std::shared_ptr<const SavedCapture>& c) const { return t > c->timestamp; }
  };
  std::size_t next = 0;  // the first capture not yet passed over
  std::size_t groupStart = 0;
  std::size_t groupRows = 0;
  // The next capture that stands alone, when it is not older than `bound`; captures older than
  // the next row are not looked at yet.
  auto nextLeftover = [&](Date bound) -> const SavedCapture* {
    for (; next < captures.size(); ++next) {
      const Date instant = captures[next]->timestamp;
      if (instant < bound) return nullptr;
      if (next == 0 || captures[next - 1]->timestamp != instant) {
        groupStart = next;
        groupRows = rowsAt(instant);
      }
      if (next - groupStart >= groupRows) return captures[next].get();
    }
    return nullptr;
  };

  std::vector<ActivityRow> out;
  auto rowIt = order_.rbegin();
  std::optional<Date> rankInstant;
  std::size_t rank = 0;
  while (out.size() < limit) {
    const bool haveRow = rowIt != order_.rend();
    const SavedCapture* leftover = nextLeftover(haveRow ? rowIt->time : Date::min());
    if (!haveRow && !leftover) break;
    ActivityRow activity;
    if (haveRow && (!leftover || rowIt->time >= leftover->timestamp)) {
      const HomeTimingRow& r = row(rowIt->seq);
      activity.id = rowID(rowIt->seq);
      activity.app = r.app;
      activity.pathLabel = r.pathLabel;
      activity.status = r.status;
      activity.summary = MCPActivity::windowPictureText(r.status, r.app);
      activity.timestamp = rowIt->time;
      if (rowIt->time != rankInstant) {
        rankInstant = rowIt->time;
        rank = 0;
      }
      if (rowIt->time != Date::min()) {
        auto [first, last] = std::equal_range(captures.begin(), captures.end(), rowIt->time, Newer{});
        if (rank < static_cast<std::size_t>(last - first))
          activity.capture = **(first + std::ptrdiff_t(rank));
      }
      ++rank;
      ++rowIt;
    } else {
      activity.id = leftover->id;
      activity.timestamp = leftover->timestamp;
      activity.app = leftover->app;
      if (auto path = capturePathFromRawValue(leftover->path)) activity.pathLabel = displayLabel(*path);
      activity.status = leftover->status;
      activity.capture = *leftover;
      ++next;
    }
    out.push_back(std::move(activity));
  }
  return out;
}

}  // namespace tarvo
