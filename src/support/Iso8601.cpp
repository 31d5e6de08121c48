/*
 * Converts between Date and the fixed 20-character UTC form, such as 2024-02-29T12:00:00Z.
 * Formatting drops fractions of a second; parsing checks the layout, then the digits, then the
 * ranges and the calendar.
 */
#include "support/Iso8601.h"

#include <chrono>
#include <cstdio>

namespace tarvo::iso8601 {
namespace {

// The caller must make sure that at + count lies within s; out is set only on success.
bool digits(std::string_view s, std::size_t at, std::size_t count, int& out) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

// Every accepted year must fit in Date. The extra day is needed because floor may give a day that
// starts before Date::min().
static_assert(std::chrono::sys_days{std::chrono::year{kFirstYear} / 1 / 1} >=
              std::chrono::floor<std::chrono::days>(Date::min()) + std::chrono::days{1});
static_assert(std::chrono::sys_days{std::chrono::year{kLastYear + 1} / 1 / 1} <=
              std::chrono::floor<std::chrono::days>(Date::max()));

}  // namespace

std::string format(Date date) {
  using namespace std::chrono;
  // Rounds down, so half a second before the epoch gives 23:59:59 of the previous day, not a
  // negative time of day.
  auto secs = floor<seconds>(date);
  auto days = floor<std::chrono::days>(secs);
  year_month_day ymd{days};
  hh_mm_ss hms{secs - days};
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buffer;
}

std::optional<Date> parse(std::string_view text) {
  using namespace std::chrono;
  if (text.size() != 20) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text[19] != 'Z') {
    return std::nullopt;
  }
  int y, mo, d, h, mi, s;
  if (!digits(text, 0, 4, y) || !digits(text, 5, 2, mo) || !digits(text, 8, 2, d) ||
      !digits(text, 11, 2, h) || !digits(text, 14, 2, mi) || !digits(text, 17, 2, s)) {
    return std::nullopt;
  }
  if (h > 23 || mi > 59 || s > 59 || y < kFirstYear || y > kLastYear) return std::nullopt;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // Refuses dates outside the calendar, such as 2023-02-29, month 13 or day 0.
  if (!ymd.ok()) return std::nullopt;
  return Date{sys_days{ymd}.time_since_epoch() + hours{h} + minutes{mi} + seconds{s}};
}

}  // namespace tarvo::iso8601
