/*
 * Turns a status string into the sentence shown for it and decides which unreadable rows get the
 * long hint. statusLine parses the status and hands its payload to the text function for that
 * kind. The hint takes two steps: firstUnreadableRowIDs picks the rows once for a whole list, then
 * unreadableHint is asked row by row with that set.
 */
#include "history/CaptureStatusText.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <tuple>

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include "core/CaptureStatus.h"
#include "core/RelayCause.h"
#include "support/PlatformTexts.h"

namespace tarvo {
namespace {

constexpr std::string_view kNoScreenRecording = "Couldn't read this screen as text. Screen Recording is off.";

}  // namespace

std::string chromeFailureText(std::string_view code) {
  if (code == "jsDisabled") return std::string(platformtexts::kChromeJavaScriptOff);
  if (code == "automationRefused") return std::string(platformtexts::kChromeAutomationRefused);
  if (code == "notRunning") return "Chrome wasn't running";
  // Codes are compared exactly, so "notrunning" in lower case ends up here, as does an empty code,
  // which shows as "()".
  return "Chrome AppleScript error (" + std::string(code) + ")";
}

const std::string& unreadableHintText() {
  static const std::string text =
      "Tarvo couldn't read this screen as text. You can turn on 'Read screens as images when needed' in "
      "Settings.";
  return text;
}

const std::set<std::string, std::less<>>& unreadableStatuses() {
  static const std::set<std::string, std::less<>> statuses = {"error:unreadable", "error:noscreenrecording"};
  return statuses;
}

std::string errorText(std::string_view detail) {
  // Relay causes come first; the comparisons below see just the details relayCause does not
  // recognise.
  if (auto cause = relayCause(detail)) return RelayRow::forCause(*cause).lead;
  if (detail == "nocapture") return "Nothing to capture";
  if (detail == "unreadable") return unreadableHintText();
  if (detail == "noscreenrecording") return std::string(kNoScreenRecording);
  return "Capture failed (" + std::string(detail) + ")";
}

std::optional<std::string> statusLine(std::string_view status) {
  auto parsed = CaptureStatus::fromStatusString(status);
  if (!parsed) return std::nullopt;
  switch (parsed->kind()) {
    case CaptureStatus::Kind::fallbackChrome:
      return "Fell back to a screenshot \u2014 " + chromeFailureText(parsed->payload());
    case CaptureStatus::Kind::error:
      return errorText(parsed->payload());
    case CaptureStatus::Kind::busy:
      return "Still capturing the previous press";
    // Kinds without a sentence, as for "ok" or "paste", give none, the same answer as a status
    // that does not parse.
    default:
      return std::nullopt;
  }
}

DayStarts::DayStarts(std::string_view timeZoneID) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(
      icu::UnicodeString::fromUTF8(icu::StringPiece(timeZoneID.data(), int32_t(timeZoneID.size())))));
  // The calendar adopts the zone, hence the release. An id ICU does not know gives a zone that
  // behaves like GMT, not an error.
  calendar_.reset(icu::Calendar::createInstance(zone.release(), status));
  if (U_FAILURE(status)) calendar_.reset();
}

DayStarts::~DayStarts() = default;

double DayStarts::of(Date date) {
  if (!calendar_) return 0;
  UErrorCode status = U_ZERO_ERROR;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
  calendar_->setTime(double(ms), status);
  // Clearing the local time fields and reading the time back gives local midnight: 11:00 UTC on 5
  // January is noon in Paris, so the result is 23:00 UTC on 4 January.
  calendar_->set(UCAL_HOUR_OF_DAY, 0);
  calendar_->set(UCAL_MINUTE, 0);
  calendar_->set(UCAL_SECOND, 0);
  calendar_->set(UCAL_MILLISECOND, 0);
  double start = calendar_->getTime(status);
  return U_FAILURE(status) ? double(ms) : start;
}

std::set<std::string> firstUnreadableRowIDs(const std::vector<ActivityRow>& rows,
                                            std::string_view timeZoneID) {
  std::vector<const ActivityRow*> sorted;
  for (const auto& r : rows) sorted.push_back(&r);
  // Oldest first, so the row that opens a group below is the earliest one whatever order the
  // caller used. The pointers refer into rows, which must not change meanwhile.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const ActivityRow* a, const ActivityRow* b) { return a->timestamp < b->timestamp; });

  DayStarts days(timeZoneID);
  std::set<std::tuple<std::string, std::string, double>> seen;
  std::set<std::string> result;
  for (const ActivityRow* row : sorted) {
    if (!unreadableStatuses().contains(row->status)) continue;
    double day = days.of(row->timestamp);
    // The insertion succeeds just for the first row with this status, app and day; later ones find
    // the key taken.
    if (seen.insert({row->status, row->app, day}).second) result.insert(row->id);
  }
  return result;
}

std::optional<std::string> unreadableHint(std::string_view status, std::string_view rowID,
                                          const std::set<std::string>& firstRowIDs) {
  if (!unreadableStatuses().contains(status)) return std::nullopt;
  // Repeats get the short sentence, whichever of the two statuses they have.
  if (!firstRowIDs.contains(std::string(rowID))) return "Couldn't read this screen as text.";
  if (status == "error:unreadable") return unreadableHintText();
  return std::string(kNoScreenRecording);
}

}  // namespace tarvo
