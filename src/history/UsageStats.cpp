/*
 * Computes usage figures from comma-separated log text in one scan. compute marks field boundaries
 * as byte ranges and hands each row of exactly ten fields to Tally::row, which filters and counts
 * it; Tally::finish then merges application names and picks the most frequent. Ranges and raw
 * names point into the caller's text, which must stay alive until finish returns. weekStart
 * supplies, through ICU, the instant from which a capture counts towards this week.
 */
#include "history/UsageStats.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/Integers.h"
#include "support/Iso8601.h"
#include "support/Text.h"

namespace tarvo {
namespace {

constexpr std::size_t kColumns = 10;
constexpr std::size_t kTs = 0, kApp = 1, kTextChars = 6, kStatus = 9;
constexpr std::string_view kAssistantMarker = ";source=mcp:";
constexpr std::int64_t kSecondsPerCapture = 30;
// Words are estimated row by row and each remainder is dropped: two rows of 11 characters give 1 +
// 1 = 2 words, not 22 / 6 = 3.
constexpr std::int64_t kCharsPerWord = 6;

enum ByteClass : unsigned char { plain = 0, quote = 1, comma = 2, lineFeed = 3 };

constexpr std::array<unsigned char, 256> makeClasses() {
  std::array<unsigned char, 256> t{};
  t['"'] = quote;
  t[','] = comma;
  t['\n'] = lineFeed;
  return t;
}
// Bytes not named in the table stay 0, which is plain, so the bytes of multi-byte UTF-8 characters
// pass through the scan as ordinary text.
constexpr auto kClasses = makeClasses();

bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// A line feed inside an open quote still ends the row when the next row visibly starts there,
// so one broken quote costs only its own row.
bool startsWithDate(const unsigned char* p) {
  // Reads ten bytes, so the caller must know that many remain. Only the shape is tested, not the
  // range of month or day.
  return isDigit(p[0]) && isDigit(p[1]) && isDigit(p[2]) && isDigit(p[3]) && p[4] == '-' && isDigit(p[5]) &&
         isDigit(p[6]) && p[7] == '-' && isDigit(p[8]) && isDigit(p[9]);
}

// Checks nothing itself: the caller must have verified that these positions exist and hold digits.
int digits(std::string_view s, std::size_t at, std::size_t count) {
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// A lone quote is not quoted; the minimum of two keeps the size() - 2 in unquotedField from
// wrapping.
bool quoted(std::string_view field) {
  return field.size() >= 2 && field.front() == '"';
}

struct AppCount {
  std::int64_t count = 0;
  std::size_t firstSeen = 0;
};

class Tally {
 public:
  Tally(std::string_view text, std::optional<Date> weekStart) : text_(text), weekStart_(weekStart) {}

  // The tests that can reject a row all come before the first change to stats_ or apps_, so a
  // rejected row leaves no partial count.
  void row(const std::array<std::pair<std::size_t, std::size_t>, kColumns>& ranges) {
    auto field = [&](std::size_t i) {
      return text_.substr(ranges[i].first, ranges[i].second - ranges[i].first);
    };

    std::string_view status = field(kStatus);
    // Declared outside the branch because status may point into it for the rest of the function.
    std::string unquotedStatus;
    if (quoted(status)) {
      unquotedStatus = UsageStats::unquotedField(status);
      status = unquotedStatus;
    }
    // Invalid UTF-8 never hides or forges these ASCII marks, so the raw bytes serve unless quoted.
    if (!status.starts_with("ok") && !status.starts_with("fallback")) return;
    if (status.find(kAssistantMarker) != std::string_view::npos) return;

    std::string_view chars = field(kTextChars);
    std::string unquotedChars;
    if (quoted(chars)) {
      unquotedChars = UsageStats::unquotedField(chars);
      chars = unquotedChars;
    }
    auto textChars = parseInt64(chars);
    if (!textChars) return;

    auto date = UsageStats::parseTimestamp(field(kTs));
    if (!date) return;

    ++stats_.captures;
    // A damaged row may claim any length; the total stops at the largest count.
    stats_.words = addSaturating(stats_.words, std::max<std::int64_t>(*textChars, 0) / kCharsPerWord);
    // With no week start known, each counted capture is taken as this week's.
    if (!weekStart_ || *date >= *weekStart_) ++stats_.capturesThisWeek;
    std::string_view app = field(kApp);
    if (!app.empty()) {
      // The key is a view into text_, so a repeated name needs no new string. try_emplace leaves
      // an existing entry alone, which keeps the offset of the name's first appearance.
      auto [it, inserted] = apps_.try_emplace(app, AppCount{0, ranges[kApp].first});
      ++it->second.count;
    }
  }

  // Call once, after the last row: the result is moved out of stats_.
  UsageStats finish() {
    stats_.secondsSaved = stats_.captures * kSecondsPerCapture;
    // Raw spellings are folded here, once per distinct name: quoted forms and canonically
    // equivalent spellings are one application.
    struct Entry {
      std::string key;
      std::string name;
      std::int64_t count;
      std::size_t firstSeen;
    };
    std::unordered_map<std::string, Entry> merged;
    for (const auto& [raw, c] : apps_) {
      std::string name = UsageStats::unquotedField(raw);
      std::string key = text::nfc(name);
      auto [it, inserted] = merged.try_emplace(key, Entry{key, name, 0, c.firstSeen});
      it->second.count += c.count;
      // The map yields raw names in no particular order, so the lowest byte offset decides which
      // spelling is shown. If Mail and "Mail" in quotes both occur, their counts add up under one
      // key.
      if (c.firstSeen < it->second.firstSeen) {
        it->second.firstSeen = c.firstSeen;
        it->second.name = std::move(name);
      }
    }
    std::vector<Entry> entries;
    entries.reserve(merged.size());
    for (auto& [key, e] : merged) entries.push_back(std::move(e));
    // Equal counts are ordered by key, so the same text gives the same top three whatever order
    // the hash map had.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.count != b.count) return a.count > b.count;
      return a.key < b.key;
    });
    for (std::size_t i = 0; i < entries.size() && i < 3; ++i) stats_.topApps.push_back(entries[i].name);
    return std::move(stats_);
  }

 private:
  std::string_view text_;
  std::optional<Date> weekStart_;
  UsageStats stats_;
  std::unordered_map<std::string_view, AppCount> apps_;
};

}  // namespace

std::optional<Date> UsageStats::parseTimestamp(std::string_view s) {
  // The length is tested first, which makes the fixed positions read here and below valid.
  if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
      s[19] != 'Z') {
    return std::nullopt;
  }
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
    if (!isDigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
  }
  std::int64_t year = digits(s, 0, 4);
  const int month = digits(s, 5, 2), day = digits(s, 8, 2);
  const int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  // Second 60 is accepted for leap seconds; the sum below carries it into the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 ||
      year < iso8601::kFirstYear || year > iso8601::kLastYear) {
    return std::nullopt;
  }
  // Days since 1970-01-01 in the proleptic Gregorian calendar, years counted from March.
  if (month <= 2) --year;
  // Starting the year in March puts the leap day last, so it shifts no other month. For 1970-01-01
  // the year is 1969, era 4, yearOfEra 369 and dayOfYear 306; dayOfEra is 135080, and 584388 +
  // 135080 - 719468 = 0.
  const std::int64_t era = year / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t m = month > 2 ? month - 3 : month + 9;
  const std::int64_t dayOfYear = (153 * m + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const std::int64_t days = era * 146097 + dayOfEra - 719468;
  const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  return Date{std::chrono::duration_cast<Date::duration>(std::chrono::seconds{seconds})};
}

std::string UsageStats::unquotedField(std::string_view field) {
  if (!quoted(field)) return text::sanitizeUtf8(field);
  std::string out;
  std::string_view inner = field.substr(1, field.size() - 2);
  out.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    out.push_back(inner[i]);
    if (inner[i] == '"') ++i;  // a doubled quote is one quote
  }
  return text::sanitizeUtf8(out);
}

std::optional<Date> UsageStats::weekStart(Date now, std::string_view timeZoneId) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
      icu::StringPiece(timeZoneId.data(), static_cast<int32_t>(timeZoneId.size())))));
  if (!zone) return std::nullopt;
  // The calendar adopts the zone and deletes it, hence release().
  icu::GregorianCalendar calendar(zone.release(), status);
  if (U_FAILURE(status)) return std::nullopt;
  calendar.setFirstDayOfWeek(UCAL_MONDAY);
  // ICU takes milliseconds since 1970 as a double; floor also rounds times before 1970 towards the
  // earlier one.
  const double millis = std::floor(std::chrono::duration<double, std::milli>(now.time_since_epoch()).count());
  if (!std::isfinite(millis)) return std::nullopt;
  calendar.setTime(millis, status);
  const int32_t weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
  if (U_FAILURE(status)) return std::nullopt;
  // Steps back to Monday. ICU numbers Sunday 1 and Monday 2, so Sunday goes back (1 - 2 + 7) % 7 =
  // 6 days and Monday none.
  calendar.add(UCAL_DATE, -((weekday - UCAL_MONDAY + 7) % 7), status);
  const int32_t year = calendar.get(UCAL_EXTENDED_YEAR, status);
  const int32_t month = calendar.get(UCAL_MONTH, status);
  const int32_t date = calendar.get(UCAL_DATE, status);
  // ICU calls do nothing once status holds a failure, so one check covers the calls before it.
  if (U_FAILURE(status)) return std::nullopt;
  // Rebuilt from the bare date so the start of the day is midnight, or the first instant after
  // it where midnight does not exist.
  calendar.clear();
  calendar.set(UCAL_EXTENDED_YEAR, year);
  calendar.set(UCAL_MONTH, month);
  calendar.set(UCAL_DATE, date);
  const UDate start = calendar.getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return Date{std::chrono::duration_cast<Date::duration>(
      std::chrono::milliseconds{static_cast<std::int64_t>(start)})};
}

std::string UsageStats::systemTimeZoneId() {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  icu::UnicodeString id;
  zone->getID(id);
  std::string utf8;
  id.toUTF8String(utf8);
  return utf8;
}

UsageStats UsageStats::compute(std::string_view text, Date now) {
  return compute(text, now, systemTimeZoneId());
}

UsageStats UsageStats::compute(std::string_view text, Date now, std::string_view timeZoneId) {
  Tally tally(text, weekStart(now, timeZoneId));
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();

  std::array<std::pair<std::size_t, std::size_t>, kColumns> ranges{};
  std::size_t fields = 0;  // counts past ten so a longer row is recognised and skipped
  std::size_t fieldStart = 0;
  bool inQuotes = false;
  auto closeField = [&](std::size_t end) {
    if (fields < kColumns) ranges[fields] = {fieldStart, end};
    // The count stops at eleven, which can never equal kColumns, and ranges is not written past
    // its end.
    if (fields <= kColumns) ++fields;
  };
  auto endRow = [&](std::size_t end) {
    closeField(end);
    if (fields == kColumns) tally.row(ranges);
    fields = 0;
    // Clearing the quote state here keeps an unclosed quote from swallowing the rows that follow.
    inQuotes = false;
    fieldStart = end + 1;
  };

  for (std::size_t i = 0; i < n; ++i) {
#if defined(__SSE2__)
    // Most bytes are plain: skip 16 at a time until a quote, comma or line feed is near.
    {
      const __m128i q = _mm_set1_epi8('"'), c = _mm_set1_epi8(','), lf = _mm_set1_epi8('\n');
      // Loads only full blocks of 16 bytes; the last few bytes of the text go through the switch
      // one at a time.
      while (i + 16 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, q), _mm_cmpeq_epi8(v, c)), _mm_cmpeq_epi8(v, lf));
        int mask = _mm_movemask_epi8(hit);
        if (mask != 0) {
          // The lowest set bit is the nearest hit: a mask of binary 10100 moves i on by 2.
          i += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
          break;
        }
        i += 16;
      }
      // The skip can end exactly at n, where bytes[i] would lie past the text.
      if (i >= n) break;
    }
#endif
    switch (kClasses[bytes[i]]) {
      case plain:
        break;
      case quote:
        // A doubled quote flips the state twice and so leaves it as it was; no lookahead is
        // needed.
        inQuotes = !inQuotes;
        break;
      case comma:
        if (!inQuotes) {
          closeField(i);
          fieldStart = i + 1;
        }
        break;
      case lineFeed:
        // The length test comes first because startsWithDate needs its ten bytes. Any other line
        // feed inside quotes belongs to the field.
        if (!inQuotes || (n - i - 1 >= 10 && startsWithDate(bytes + i + 1))) endRow(i);
        break;
    }
  }
  // Ends a last row that has no line feed. After a final line feed fieldStart is n and fields is
  // 0, so no empty row is added; a text ending in a comma still gets its empty last field.
  if (fieldStart < n || fields > 0) endRow(n);
  return tally.finish();
}

}  // namespace tarvo
