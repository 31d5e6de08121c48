/*
 * Formats dates and counts calendar days through ICU, settling the locale and zone at each call:
 * from the object's ids or, where these are empty, from the environment. format reuses formatters
 * kept per thread and gives them the zone anew each time, while daysBefore builds a calendar per
 * call. The detected host zone is shared between threads under a mutex, and callers get clones of
 * it.
 */
#include "support/LocalTime.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace tarvo {
namespace {

// Detecting the host's zone reads the zone files (a fifth of a millisecond): it is done again only
// when TZ changes.
std::unique_ptr<icu::TimeZone> hostZone() {
  static std::mutex mutex;
  static std::optional<std::string> detectedFor;
  static std::unique_ptr<icu::TimeZone> detected;
  const char* tz = std::getenv("TZ");
  // nullopt keeps an unset TZ apart from an empty one, so a change between the two detects again.
  const std::optional<std::string> now = tz ? std::optional<std::string>(tz) : std::nullopt;
  std::lock_guard lock(mutex);
  if (!detected || now != detectedFor) {
    detected.reset(icu::TimeZone::detectHostTimeZone());
    detectedFor = now;
  }
  // The caller hands its zone on to an ICU object that deletes it, so the cached one must stay
  // behind.
  return std::unique_ptr<icu::TimeZone>(detected->clone());
}

std::unique_ptr<icu::TimeZone> zoneFor(const std::string& id) {
  if (id.empty()) return hostZone();
  // For an id it does not know, ICU returns its unknown zone, which behaves as GMT, rather than
  // null.
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
}

icu::DateFormat::EStyle icuStyle(LocalTime::Style style) {
  switch (style) {
    case LocalTime::Style::none:
      return icu::DateFormat::kNone;
    case LocalTime::Style::shortStyle:
      return icu::DateFormat::kShort;
    case LocalTime::Style::medium:
      return icu::DateFormat::kMedium;
  }
  return icu::DateFormat::kNone;
}

double millis(Date d) {
  // ICU takes time as a double of milliseconds since the Unix epoch.
  return double(std::chrono::duration_cast<std::chrono::milliseconds>(d.time_since_epoch()).count());
}

// The day holding `d`, counted from the calendar's epoch.
int dayNumber(Date d, icu::Calendar& calendar) {
  UErrorCode status = U_ZERO_ERROR;
  calendar.setTime(millis(d), status);
  // ICU changes this number at local midnight, so the difference of two is a count of dates,
  // whatever the hours, month ends or clock changes between them.
  return calendar.get(UCAL_JULIAN_DAY, status);
}

}  // namespace

LocalTime::LocalTime(std::string localeID, std::string zoneID)
    : localeID_(std::move(localeID)), zoneID_(std::move(zoneID)) {}

std::string LocalTime::desktopLocaleID() {
  std::string id;
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(name);
    // A variable set to the empty string counts as unset, and the search goes on.
    if (value && *value) {
      id = value;
      break;
    }
  }
  // Cut before the comparison below, so that "C.UTF-8" is seen as "C". With neither sign present,
  // find_first_of gives npos and the whole id stays.
  id = id.substr(0, id.find_first_of(".@"));
  if (id.empty() || id == "C" || id == "POSIX") return "en_US_POSIX";
  return id;
}

std::string LocalTime::format(Date when, Style date, Style time) const {
  // A formatter costs more to make than to use: each thread keeps one per locale and styles.
  thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>> formatters;
  const std::string locale = localeID_.empty() ? desktopLocaleID() : localeID_;
  // For example "en_GB|21" for a medium date and a short time.
  const std::string key = locale + '|' + char('0' + int(date)) + char('0' + int(time));
  std::unique_ptr<icu::DateFormat>& formatter = formatters[key];
  if (!formatter)
    formatter.reset(
        icu::DateFormat::createDateTimeInstance(icuStyle(date), icuStyle(time), icu::Locale(locale.c_str())));
  if (!formatter) return {};
  // The key holds no zone, so the formatter may still carry that of another LocalTime or of an
  // earlier TZ. It takes ownership, hence the release.
  formatter->adoptTimeZone(zoneFor(zoneID_).release());
  icu::UnicodeString out;
  formatter->format(millis(when), out);
  std::string text;
  out.toUTF8String(text);
  return text;
}

int LocalTime::daysBefore(Date when, Date now) const {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale((localeID_.empty() ? desktopLocaleID() : localeID_).c_str());
  std::unique_ptr<icu::Calendar> calendar(
      icu::Calendar::createInstance(zoneFor(zoneID_).release(), locale, status));
  // A failure reads the same as "the same day".
  if (!calendar || U_FAILURE(status)) return 0;
  return dayNumber(now, *calendar) - dayNumber(when, *calendar);
}

}  // namespace tarvo
