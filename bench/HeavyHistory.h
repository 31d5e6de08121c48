/*
 * Derives each row from its index alone, so the log and the capture files agree without sharing
 * state: the same index gives the same time, app and total in both. Writing the whole history
 * creates the folders and replaces the log; appending one row or saving one capture relies on
 * those folders being there already.
 */
#pragma once
// A heavy user's history for the home page's benchmarks: a timings log of many presses and the
// saved captures of the newest of them, under the current HOME's places.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/TimingRow.h"
#include "history/CaptureStore.h"

namespace tarvo::bench {

inline const Date kHistoryStart = Date{} + std::chrono::seconds(1'800'000'000);

// Row 1, for example, is Google Chrome through ax, with 101 ms of capture and 413 ms of frame, 519
// ms in total, status busy. The multipliers 7 and 5 share no factor with the 6 apps and 9
// statuses, so each list is used in full before it repeats.
inline TimingRow historyRow(int i) {
  static const std::vector<std::string> apps = {"Safari", "Google Chrome", "Visual Studio Code",
                                                "Slack",  "Terminal",      "Mail"};
  static const std::vector<std::string> statuses = {"ok",
                                                    "ok",
                                                    "ok-fallbackheader",
                                                    "fallback:chrome-jsDisabled",
                                                    "error:nocapture",
                                                    "busy",
                                                    "paste",
                                                    "error:unreadable",
                                                    "ok;source=mcp:Claude Desktop;tool=tarvo_capture"};
  TimingRow row;
  row.ts = kHistoryStart + std::chrono::seconds(i * 7);
  row.app = apps[static_cast<std::size_t>(i * 7) % apps.size()];
  row.path = i % 3 == 0 ? CapturePath::chrome : CapturePath::ax;
  row.captureMs = 100 + i % 700;
  row.frameMs = 400 + (i * 13) % 2000;
  row.totalMs = row.captureMs + row.frameMs + 5;
  row.textChars = (i * 101) % 20000;
  row.status = statuses[static_cast<std::size_t>(i * 5) % statuses.size()];
  return row;
}

inline void writeHistoryLog(const std::filesystem::path& file, int rows) {
  std::filesystem::create_directories(file.parent_path());
  std::string text = std::string(TimingRow::kHeader) + "\n";
  for (int i = 0; i < rows; ++i) text += TimingRow::csvLine(historyRow(i)) + "\n";
  // The temporary stream closes at the end of this statement, so the rows are in the file when the
  // function returns.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

inline void appendHistoryRow(const std::filesystem::path& file, int i) {
  std::ofstream(file, std::ios::binary | std::ios::app) << TimingRow::csvLine(historyRow(i)) + "\n";
}

// The capture of row `i`.
inline void saveHistoryCapture(const std::filesystem::path& folder, int i) {
  const TimingRow row = historyRow(i);
  const std::string name = TimingRow::formatTimestamp(row.ts) + "-" + CaptureStore::slug(row.app) + ".txt";
  std::ofstream(folder / name, std::ios::binary)
      << "# app=" << CaptureStore::slug(row.app) << " path=ax status=ok totalMs=" << row.totalMs
      << " image=none\n[Mail — Inbox]\n"
      << std::string(600, 'x') << "\n";
}

// `rows` presses in the log and the captures of the newest `captures` of them (retention keeps
// the recent ones).
inline void writeHistory(int rows, int captures) {
  writeHistoryLog(TimingRow::timingsFile(), rows);
  const std::filesystem::path folder = CaptureStore::folder();
  std::filesystem::create_directories(folder);
  // With 1000 rows and 10 captures the indexes run from 990 to 999. More captures than rows would
  // give negative indexes, and so files with no row in the log.
  for (int i = 0; i < captures; ++i) saveHistoryCapture(folder, rows - captures + i);
}

}  // namespace tarvo::bench
