#pragma once
// The newest row of the timings log that a question picks, and the end of the log that holds its
// last rows, read from the end of the file in pieces that grow as they go: on a heavy user's log a
// row near the end costs a few kilobytes, not the whole file. The answers are the ones a whole read
// would give (the first pick of homeRows, newest first; the last rows as homeRows and p90TotalMs
// read them); when no row is picked the log was read whole. Blocking: for a worker.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/TimingRow.h"

namespace tarvo {

struct NewestTimingRow {
  static constexpr std::size_t kFirstPiece = 64 * 1024;

  std::optional<HomeTimingRow> row;  // none: no row picked, no log, or it could not be read
  std::uint64_t bytesRead = 0;

  static NewestTimingRow find(const std::filesystem::path& file,
                              const std::function<bool(const HomeTimingRow&)>& picks,
                              std::size_t firstPiece = kFirstPiece);

  // The end of the log as a log of its own: a header, then the lines that hold its last `rows` rows
  // (the whole log, as it is, when the reading reached its start). Empty for an empty log; none when
  // there is no log or it could not be read.
  static std::optional<std::string> tail(const std::filesystem::path& file, std::size_t rows,
                                         std::size_t firstPiece = kFirstPiece);
};

}  // namespace tarvo
