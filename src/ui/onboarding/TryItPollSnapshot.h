#pragma once
// The timings log at one moment, as the try-it step watches it for the user's first capture.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/TimingRow.h"

namespace tarvo {

struct TryItPollSnapshot {
  std::optional<HomeTimingRow> newestRow;

  friend bool operator==(const TryItPollSnapshot&, const TryItPollSnapshot&) = default;

  // The log's newest row, read from the end of the file; none (no log, or one that cannot be read)
  // is an empty log. Blocking: for a worker.
  static TryItPollSnapshot read(const std::filesystem::path& log);

  // Whether `current` has a newest row that `baseline` lacks.
  static bool showsNewCapture(const TryItPollSnapshot& baseline, const TryItPollSnapshot& current);
  // What the user reads about a try whose row carries `status`.
  static std::string failureMessage(std::string_view status);
};

}  // namespace tarvo
