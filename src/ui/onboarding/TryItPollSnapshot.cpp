/*
 * Reads the newest row of a timings log so that two readings can be compared, and turns a row's
 * status into a sentence for the user.
 */
#include "ui/onboarding/TryItPollSnapshot.h"

#include "history/CaptureStatusText.h"
#include "history/NewestTimingRow.h"

namespace tarvo {

TryItPollSnapshot TryItPollSnapshot::read(const std::filesystem::path& log) {
  // The predicate accepts every row, so no kind of row is skipped.
  return {NewestTimingRow::find(log, [](const HomeTimingRow&) { return true; }).row};
}

bool TryItPollSnapshot::showsNewCapture(const TryItPollSnapshot& baseline, const TryItPollSnapshot& current) {
  if (!current.newestRow) return false;
  // Rows are compared by value: after an empty baseline, a first row counts as new.
  return !baseline.newestRow || *baseline.newestRow != *current.newestRow;
}

std::string TryItPollSnapshot::failureMessage(std::string_view status) {
  if (status == "busy") return "Still capturing the previous press — try again in a moment";
  if (status.starts_with("paste")) return "That's the paste-last hotkey — try the capture hotkey instead";
  // A status that statusLine has no text for is shown as it stands.
  const std::string detail = statusLine(status).value_or(std::string(status));
  return "That capture failed (" + detail + ") — try again";
}

}  // namespace tarvo
