#pragma once
// The home page's usage figures, computed from the text of the timings log in one pass over its
// bytes. Only the user's own hotkey captures that delivered something count.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/Types.h"

namespace tarvo {

struct UsageStats {
  std::int64_t capturesThisWeek = 0;
  std::int64_t captures = 0;
  std::int64_t words = 0;
  std::int64_t secondsSaved = 0;
  std::vector<std::string> topApps;  // at most three, most frequent first

  bool operator==(const UsageStats&) const = default;

  // `timeZoneId` is an IANA zone name ("Europe/Berlin"); the week starts Monday 00:00 there.
  // An unknown name behaves as UTC. Pure; safe on any thread.
  static UsageStats compute(std::string_view text, Date now, std::string_view timeZoneId);
  // The same in the system's time zone.
  static UsageStats compute(std::string_view text, Date now);
  // The IANA name of the system's time zone as ICU sees it.
  static std::string systemTimeZoneId();

  // Monday 00:00 of the week holding `now` in the zone; none when the calendar cannot say.
  static std::optional<Date> weekStart(Date now, std::string_view timeZoneId);
  // Exactly "YYYY-MM-DDTHH:MM:SSZ" with a year a Date holds (quotes are not removed, so a quoted
  // field gives none).
  static std::optional<Date> parseTimestamp(std::string_view field);
  // A field's text: surrounding quotes dropped and doubled quotes undone when it starts with a
  // quote; invalid UTF-8 becomes U+FFFD.
  static std::string unquotedField(std::string_view field);
};

}  // namespace tarvo
