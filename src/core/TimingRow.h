#pragma once
// The timings log "Library/Logs/Tarvo/timings.csv": one row per press, paste-last, gate time-out and
// assistant request. This file owns the format, the one append operation and the shared readers.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Capture.h"
#include "support/Types.h"

namespace tarvo {

// One parsed row as the lists show it.
struct HomeTimingRow {
  std::string time;  // the ts field exactly as stored
  std::string app;
  std::string pathLabel;     // "Text", "Chrome", "Screenshot" or empty
  std::int64_t totalMs = 0;  // 0 when the field is not a whole number
  std::string status;

  bool operator==(const HomeTimingRow&) const = default;
};

struct TimingRow {
  Date ts;
  std::string app;
  std::optional<CapturePath> path;
  std::int64_t captureMs = 0;
  std::int64_t frameMs = 0;
  std::int64_t totalMs = 0;
  std::int64_t textChars = 0;
  bool selectionOnly = false;
  std::int64_t layer = 0;
  std::string status;

  bool operator==(const TimingRow&) const = default;

  static constexpr std::string_view kHeader =
      "ts,app,path,captureMs,frameMs,totalMs,textChars,selectionOnly,layer,status";
  // Pass as `limit` to homeRows for every row.
  static constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

  // ~/Library/Logs/Tarvo and ~/Library/Logs/Tarvo/timings.csv (read afresh from HOME).
  static std::filesystem::path timingsFolder();
  static std::filesystem::path timingsFile();

  // Appends one line (after the header when the file is empty) under an exclusive lock on the file,
  // creating the folder (0700) and the file (0644) when missing. Silent on every failure: the row is
  // lost and the log stays as it was. Safe from any thread and any process.
  static void appendToTimingsFile(const TimingRow& row);
  static void appendToTimingsFile(const TimingRow& row, const std::filesystem::path& file);

  // The ten fields joined by commas, without the line feed. In app and status a line feed is written
  // as a space, a word joiner (U+2060) keeps a combining or prepended mark at an end or against a
  // quote from fusing with the quote or comma beside it, and the value is quoted when it holds a
  // comma or a double quote or ends in a carriage return.
  static std::string csvLine(const TimingRow& row);
  // One line split at commas outside double quotes, quotes removed ("" inside quotes is one quote).
  static std::vector<std::string> csvFields(std::string_view line);
  // Every data line with exactly ten fields, in file order; the first line is always skipped as the
  // header, so a tail of the file that begins mid-line is fine.
  static std::vector<std::vector<std::string>> parseRows(std::string_view text);
  // Where the data lines of `text` begin for parseRows and homeRows: after its first non-empty line
  // (the header, or the end of a line a tail of the file begins in); npos when no line ends it.
  static std::size_t dataStart(std::string_view text);
  // The last `limit` rows, newest first. `limit` < 0 counts as 0.
  static std::vector<HomeTimingRow> homeRows(std::string_view text, std::int64_t limit);
  // The 90th-percentile totalMs of the last `last` rows; none without a valid value.
  static std::optional<std::int64_t> p90TotalMs(std::string_view text, std::int64_t last);

  // The shared timestamp formatter and parser: ISO 8601 internet date-time, UTC, whole seconds
  // ("2026-12-16T07:51:43Z"). Thread-safe.
  static std::string formatTimestamp(Date date);
  static std::optional<Date> parseTimestamp(std::string_view text);
};

}  // namespace tarvo
