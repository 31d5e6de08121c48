#pragma once
// The sentence a user reads for a timings row's status, and which rows carry the long
// "couldn't read this screen as text" hint.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

#include "history/ActivityFeed.h"

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace tarvo {

// Start of the calendar day holding a date in one time zone (an ICU/Olson id), in milliseconds
// since the epoch; 0 for every date when the zone's calendar cannot be made.
class DayStarts {
 public:
  explicit DayStarts(std::string_view timeZoneID);
  ~DayStarts();
  DayStarts(const DayStarts&) = delete;
  DayStarts& operator=(const DayStarts&) = delete;
  double of(Date date);

 private:
  std::unique_ptr<icu::Calendar> calendar_;
};

std::string chromeFailureText(std::string_view code);
std::string errorText(std::string_view detail);
std::optional<std::string> statusLine(std::string_view status);
const std::string& unreadableHintText();
const std::set<std::string, std::less<>>& unreadableStatuses();
// One row per (status, app, calendar day in `timeZoneID`, an ICU/Olson id such as "Europe/Paris").
std::set<std::string> firstUnreadableRowIDs(const std::vector<ActivityRow>& rows,
                                            std::string_view timeZoneID);
std::optional<std::string> unreadableHint(std::string_view status, std::string_view rowID,
                                          const std::set<std::string>& firstRowIDs);

}  // namespace tarvo
