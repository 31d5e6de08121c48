#pragma once
// The rows of the timings log and everything the home page derives from all of them, kept up to
// date as rows are appended, so that a reload costs what was added and the handful of rows shown,
// not the whole history. Each derived value equals what the whole-list functions give
// (activityRows, firstUnreadableRowIDs, ChromeTileState::fromRecentEntries, deliveredCount).
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/TimingRow.h"
#include "history/ActivityFeed.h"
#include "history/CaptureStore.h"
#include "ui/state/ChromeTileState.h"

namespace tarvo {

class DayStarts;

class HomeRowIndex {
 public:
  explicit HomeRowIndex(std::string timeZoneId);
  ~HomeRowIndex();

  void clear();
  // `rows` in file order, all newer than the rows held.
  void append(std::vector<HomeTimingRow> rows);
  // Days of the unreadable rows are counted in this zone from now on.
  void setTimeZone(const std::string& timeZoneId);

  // Newest first.
  const std::deque<HomeTimingRow>& rows() const { return rows_; }
  const ChromeTileState& chromeTile() const { return chrome_; }
  std::int64_t deliveredCount() const { return delivered_; }
  bool hasStatus(std::string_view status) const;
  // activityRows(rows(), captures, limit): `captures` newest first as CaptureStore::list gives them.
  std::vector<ActivityRow> entries(const std::vector<std::shared_ptr<const SavedCapture>>& captures,
                                   std::size_t limit) const;
  // firstUnreadableRowIDs(activityRows(rows(), {}, no limit), zone).
  std::set<std::string> unreadableIDs() const;

 private:
  using Seq = std::uint64_t;
  struct Key {
    Date time;
    Seq seq;
    auto operator<=>(const Key&) const = default;
  };
  const HomeTimingRow& row(Seq seq) const { return rows_[rows_.size() - 1 - seq]; }
  // Kept while rows are appended; a cleared index numbers from 0 again.
  std::string rowID(Seq seq) const;
  void noteUnreadable(Seq seq, Date time);

  std::deque<HomeTimingRow> rows_;
  std::vector<Date> times_;  // by seq; Date::min() when the time cannot be read
  std::set<Key> order_;
  ChromeTileState chrome_ = ChromeTileState::reflectsCheckResult();
  std::int64_t delivered_ = 0;
  std::map<std::string, std::int64_t, std::less<>> statusCounts_;
  std::string timeZoneId_;
  std::unique_ptr<DayStarts> days_;
  std::vector<Seq> unreadable_;
  std::map<std::tuple<std::string, std::string, double>, Key> firstUnreadable_;
};

}  // namespace tarvo
