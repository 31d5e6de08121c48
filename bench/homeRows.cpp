// Parses a 100,000-row timings log with TimingRow::homeRows (file read included) and compares its
// time with `wc -l` on the same file in the same run. Best of several runs each.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/TimingRow.h"
#include "support/Paths.h"

// Writes a log of generated rows to a temporary directory, then times two readers of it in turn: a
// spawned wc process, and a read followed by a parse inside this process. Each round adds one
// figure to each of three lists, and the smallest of each is reported, as other work on the
// machine tends only to lengthen a run. The directory is removed before the results are checked.
// The run fails unless the last parse gave back as many rows as were written and wc started in
// every round.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 100'000;
constexpr int kRuns = 15;

std::string makeLog() {
  const std::vector<std::string> apps = {"Safari",   "Google Chrome",     "Visual Studio Code",
                                         "Slack",    "Foo, Inc. \"Pro\"", "Café Notes",
                                         "Terminal", "日本語エディタ"};
  const std::vector<std::string> statuses = {"ok",
                                             "ok-fallbackheader",
                                             "fallback",
                                             "fallback:chrome-jsdisabled",
                                             "error:nocapture",
                                             "busy",
                                             "paste",
                                             "ok;source=mcp:Claude Desktop;tool=tarvo_capture"};
  const std::vector<std::optional<tarvo::CapturePath>> paths = {
      tarvo::CapturePath::ax, tarvo::CapturePath::chrome, tarvo::CapturePath::screenshot, std::nullopt};
  std::string text = std::string(tarvo::TimingRow::kHeader) + "\n";
  // Room for about 9 MB up front, so appending seldom has to move the text; longer rows still fit,
  // as the string grows on demand.
  text.reserve(static_cast<std::size_t>(kRows) * 90);
  tarvo::Date start = tarvo::Date{} + std::chrono::seconds(1'800'000'000);
  for (int i = 0; i < kRows; ++i) {
    tarvo::TimingRow row;
    row.ts = start + std::chrono::seconds(i * 37);
    // 7 shares no factor with the 8 apps, so every app gets its turn: row 1 takes index 7, row 2
    // index 6. The step of 3 through the 8 statuses works the same way.
    row.app = apps[static_cast<std::size_t>(i * 7) % apps.size()];
    row.path = paths[static_cast<std::size_t>(i) % paths.size()];
    row.captureMs = 100 + i % 700;
    row.frameMs = 400 + (i * 13) % 2000;
    row.totalMs = row.captureMs + row.frameMs + 5;
    row.textChars = (i * 101) % 20000;
    row.selectionOnly = i % 5 == 0;
    row.layer = i % 3;
    row.status = statuses[static_cast<std::size_t>(i * 3) % statuses.size()];
    text += tarvo::TimingRow::csvLine(row);
    text += '\n';
  }
  return text;
}

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double timeWc(const std::filesystem::path& file) {
  std::string path = file.string();
  char arg0[] = "wc", arg1[] = "-l";
  // argv needs writable char pointers, so path is a local copy that must outlive the spawn call.
  char* argv[] = {arg0, arg1, path.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The clock covers starting the process and waiting for its exit, not the counting alone.
  auto t0 = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "wc", &actions, nullptr, argv, environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    // A negative time marks a failed start; main's check of the smallest wc time catches it.
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  auto t1 = Clock::now();
  posix_spawn_file_actions_destroy(&actions);
  return seconds(t1 - t0);
}

}  // namespace

int main() {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("bench-homeRows-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::path file = dir / "timings.csv";
  {
    // The inner scope closes the stream and so flushes it; without that, file_size and both
    // readers could miss buffered bytes.
    std::ofstream out(file, std::ios::binary);
    out << makeLog();
  }
  auto size = std::filesystem::file_size(file);

  std::vector<double> parse, parseOnly, wc;
  std::size_t rows = 0;
  for (int run = 0; run < kRuns; ++run) {
    wc.push_back(timeWc(file));
    auto t0 = Clock::now();
    std::optional<std::string> text = tarvo::paths::readFile(file);
    auto t1 = Clock::now();
    if (!text) {
      std::cerr << "homeRows bench: cannot read " << file << "\n";
      return 1;
    }
    auto result = tarvo::TimingRow::homeRows(*text, tarvo::TimingRow::kNoLimit);
    auto t2 = Clock::now();
    // t0 to t2 includes the file read, t1 to t2 the parse alone. The parsed rows are freed after
    // t2, outside both times.
    parse.push_back(seconds(t2 - t0));
    parseOnly.push_back(seconds(t2 - t1));
    rows = result.size();
  }
  std::filesystem::remove_all(dir);
  if (rows != static_cast<std::size_t>(kRows) || *std::min_element(wc.begin(), wc.end()) <= 0) {
    std::cerr << "homeRows bench failed: " << rows << " rows parsed\n";
    return 1;
  }
  double bestParse = *std::min_element(parse.begin(), parse.end());
  double bestWc = *std::min_element(wc.begin(), wc.end());
  std::printf("file: %d rows, %.1f MB\n", kRows, static_cast<double>(size) / 1e6);
  std::printf("homeRows (read + parse, best of %d): %.2f ms, %.0f rows/s\n", kRuns, bestParse * 1e3,
              kRows / bestParse);
  std::printf("homeRows (parse only, best of %d): %.2f ms\n", kRuns,
              *std::min_element(parseOnly.begin(), parseOnly.end()) * 1e3);
  std::printf("wc -l (process, best of %d): %.2f ms\n", kRuns, bestWc * 1e3);
  // The goal is only printed: a ratio above 10 does not change the exit code.
  std::printf("homeRows: %.1fx wc -l (goal <= 10x)\n", bestParse / bestWc);
  return 0;
}
