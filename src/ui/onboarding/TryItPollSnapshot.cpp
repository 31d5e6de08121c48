#include "ui/onboarding/TryItPollSnapshot.h"

#include <fstream>
#include <sstream>

#include "history/CaptureStatusText.h"

namespace tarvo {

TryItPollSnapshot TryItPollSnapshot::of(const std::optional<std::string>& logText) {
  if (!logText) return {};
  auto rows = TimingRow::homeRows(*logText, TimingRow::kNoLimit);
  TryItPollSnapshot snapshot;
  snapshot.rowCount = static_cast<std::int64_t>(rows.size());
  if (!rows.empty()) snapshot.newestRow = std::move(rows.front());
  return snapshot;
}

std::optional<std::string> TryItPollSnapshot::readLog() {
  std::ifstream file(TimingRow::timingsFile(), std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return std::move(text).str();
}

TryItPollSnapshot TryItPollSnapshot::current() {
  return of(readLog());
}

bool TryItPollSnapshot::showsNewCapture(const TryItPollSnapshot& baseline, const TryItPollSnapshot& current) {
  if (!current.newestRow) return false;
  return !baseline.newestRow || *baseline.newestRow != *current.newestRow;
}

std::string TryItPollSnapshot::failureMessage(std::string_view status) {
  if (status == "busy") return "Still capturing the previous press — try again in a moment";
  if (status.starts_with("paste")) return "That's the paste-last hotkey — try the capture hotkey instead";
  const std::string detail = statusLine(status).value_or(std::string(status));
  return "That capture failed (" + detail + ") — try again";
}

}  // namespace tarvo
