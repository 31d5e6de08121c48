#pragma once
// Dates and times as the desktop writes them. Every window and the tray format through here, so
// one locale and one time zone decide the wording and the 12- or 24-hour clock everywhere.
#include <string>
#include <string_view>

#include "support/Types.h"

namespace tarvo {

class LocalTime {
 public:
  // The platform's date and time styles: short "12/14/26" / "3:41 PM", medium "Dec 14, 2026" /
  // "3:41:07 PM" (in en_US).
  enum class Style { none, shortStyle, medium };

  // An empty locale id (ICU form, "en_GB") is the desktop's, read at each call; an empty zone id
  // (Olson form) the system's, detected again whenever TZ changed.
  explicit LocalTime(std::string localeID = {}, std::string zoneID = {});

  std::string format(Date when, Style date, Style time) const;
  // Calendar days from `when` to `now` in the zone: 0 the same day, 1 the day before, negative
  // when `when` is on a later day.
  int daysBefore(Date when, Date now) const;

  // The locale of the desktop's times: LC_ALL, else LC_TIME, else LANG, as POSIX orders them,
  // without encoding or modifier ("en_GB.UTF-8" gives "en_GB"); "C", "POSIX" or none give
  // "en_US_POSIX".
  static std::string desktopLocaleID();

 private:
  std::string localeID_;
  std::string zoneID_;
};

}  // namespace tarvo
