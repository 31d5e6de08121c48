#pragma once
// The timings log at one moment, as the try-it step watches it for the user's first capture.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/TimingRow.h"

namespace tarvo {

struct TryItPollSnapshot {
  std::int64_t rowCount = 0;
  std::optional<HomeTimingRow> newestRow;

  friend bool operator==(const TryItPollSnapshot&, const TryItPollSnapshot&) = default;

  // The log's text taken apart; none (an unreadable log) is an empty log.
  static TryItPollSnapshot of(const std::optional<std::string>& logText);
  // The timings log under the home folder now.
  static TryItPollSnapshot current();
  // The log's text, or none when it cannot be read.
  static std::optional<std::string> readLog();

  // Whether `current` has a newest row that `baseline` lacks; the row count plays no part.
  static bool showsNewCapture(const TryItPollSnapshot& baseline, const TryItPollSnapshot& current);
  // What the user reads about a try whose row carries `status`.
  static std::string failureMessage(std::string_view status);
};

}  // namespace tarvo
