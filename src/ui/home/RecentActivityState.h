#pragma once
// What the recent-activity block shows: its header, notices, the empty line and one row per
// activity entry with its facts, summary, explanation, well and buttons.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "history/ActivityFeed.h"
#include "support/LocalTime.h"

namespace tarvo {

enum class StatusDot { green, orange, red };

// What the block is decided from: the home model's values, read where they are. HomeModel
// implements it; the builder's tests give a plain double.
class RecentActivityFacts {
 public:
  virtual ~RecentActivityFacts() = default;
  virtual const std::vector<ActivityRow>& entries() const = 0;  // newest first
  virtual const std::set<std::string>& unreadableAnnouncers() const = 0;
  virtual std::int64_t savedCount() const = 0;
  virtual const std::optional<std::string>& copiedID() const = 0;
  virtual bool savingEnabled() const = 0;
  virtual const std::optional<std::string>& pruneNotice() const = 0;
  virtual const std::string& hotkeyDescription() const = 0;
  // False while the history is still being read: no rows yet, and no empty line either.
  virtual bool historyLoaded() const = 0;
};

struct ActivityRowState {
  std::string id;
  std::string time;  // time of day only; empty when the row's time could not be read
  std::string app;
  std::string pathLabel;
  StatusDot dot = StatusDot::orange;
  std::string summary;
  bool summaryIsSecondary = false;         // drawn in the secondary text colour
  std::optional<std::string> explanation;  // also the row's tooltip
  bool expanded = false;
  bool offersScreenRecordingSettings = false;
  std::optional<SavedCapture> capture;  // the well and its Delete button
  bool copied = false;
  bool operator==(const ActivityRowState&) const = default;
};

struct RecentActivityState {
  bool clearAllEnabled = false;
  std::optional<std::string> pruneNotice;
  std::optional<std::string> emptyText;  // set exactly when there are no rows, once loaded
  bool showsSavingOffNote = false;
  std::vector<ActivityRowState> rows;
  bool operator==(const RecentActivityState&) const = default;

  // `expandedID`: the page's open row. Times of day with seconds (the medium time style).
  static RecentActivityState build(const RecentActivityFacts& model,
                                   const std::optional<std::string>& expandedID,
                                   const LocalTime& local = LocalTime());
};

inline constexpr const char* kSavingOffNote =
    "Saving is off in Settings. New presses still appear here, but nothing is saved to open.";

// Why the row ended as it did, when there is something to say.
std::optional<std::string> rowExplanation(const ActivityRow& row, const std::set<std::string>& announcers);
StatusDot statusDotColor(const std::string& status);

}  // namespace tarvo
