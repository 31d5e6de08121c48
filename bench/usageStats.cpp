// UsageStats::compute over a generated 32 MiB timings log, beside `wc -l` on the same file.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "history/UsageStats.h"
#include "support/Iso8601.h"
#include "support/testing/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kTarget = 32u << 20;
constexpr int kRuns = 7;

// Builds the log in memory, row by row, until it reaches kTarget bytes. The fixed seed gives one
// build the same rows at each run, so its figures can be compared.
std::string generate() {
  // One name is quoted because it holds a comma and one has a two-byte UTF-8 letter, so the reader
  // cannot get by with splitting at each comma.
  const char* apps[] = {"Safari",         "Google Chrome",      "Mail",  "Notes",    "Xcode",
                        "\"Acme, Inc.\"", "Visual Studio Code", "Slack", "Terminal", "Caf\xC3\xA9"};
  const char* statuses[] = {"ok",       "ok",
                            "ok",       "ok-fallbackheader",
                            "fallback", "fallback:chrome-12",
                            "busy",     "error:unreadable",
                            "paste",    "ok;source=mcp:Claude;tool=tarvo_capture"};
  const char* paths[] = {"ax", "chrome", "screenshot", ""};
  std::mt19937 rng(42);
  std::string out = "ts,app,path,captureMs,frameMs,totalMs,textChars,selectionOnly,layer,status\n";
  // The last row starts below kTarget and may end past it. A row is far shorter than the spare 256
  // bytes, so the string never has to grow.
  out.reserve(kTarget + 256);
  auto ts = *tarvo::iso8601::parse("2024-01-01T00:00:00Z");
  while (out.size() < kTarget) {
    // Steps of 0 to 599 seconds: times never go backwards, but two rows may share one.
    ts += std::chrono::seconds(rng() % 600);
    out += tarvo::iso8601::format(ts);
    out += ',';
    out += apps[rng() % 10];
    out += ',';
    out += paths[rng() % 4];
    // The figures are drawn independently, so totalMs is not the sum of the others. About one row
    // in five has selectionOnly true.
    out += ',' + std::to_string(rng() % 900) + ',' + std::to_string(rng() % 3000) + ',' +
           std::to_string(rng() % 4000) + ',' + std::to_string(rng() % 20000) + ',' +
           (rng() % 5 ? "false" : "true") + ',' + std::to_string(rng() % 4) + ',';
    out += statuses[rng() % 10];
    out += '\n';
  }
  return out;
}

// Fills the buffer without resizing it and returns the bytes read, 0 if the file cannot be opened.
std::size_t readInto(const std::filesystem::path& file, std::string& buffer) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t at = 0;
  // One read may return less than asked, so it repeats until the buffer is full, the file ends or
  // a read fails.
  for (ssize_t n; at < buffer.size() && (n = ::read(fd, buffer.data() + at, buffer.size() - at)) > 0;) {
    at += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return at;
}

// Takes the fastest of kRuns runs, because other work on the machine can only add time.
double bestOf(const std::function<void()>& fn) {
  double best = 1e300;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  const tarvo::testing::TempDir folder("tarvo-bench");
  const std::filesystem::path& dir = folder.path();
  const std::filesystem::path file = dir / "timings.csv";
  const std::string text = generate();
  // The unnamed stream is closed at the end of this statement, so the whole file is written before
  // anything reads it.
  std::ofstream(file, std::ios::binary) << text;
  const double mb = static_cast<double>(text.size()) / (1 << 20);
  const auto now = *tarvo::iso8601::parse("2024-06-01T12:00:00Z");

  tarvo::UsageStats stats;
  const double computeOnly = bestOf([&] { stats = tarvo::UsageStats::compute(text, now, "Europe/Berlin"); });
  // The buffer is reused across runs: on these virtual machines the first touch of fresh memory
  // costs more than the whole computation, and that is no property of the computation.
  std::string buffer(text.size(), '\0');
  const double readAndCompute = bestOf([&] {
    const std::size_t n = readInto(file, buffer);
    // The view copies nothing and ends at the bytes really read.
    stats = tarvo::UsageStats::compute(std::string_view(buffer).substr(0, n), now, "Europe/Berlin");
  });
  // The quotes keep a path with spaces in one piece. The time of this run includes starting a
  // shell.
  const std::string command = "wc -l < '" + file.string() + "' > /dev/null";
  const double wc = bestOf([&] {
    if (std::system(command.c_str()) != 0) std::cerr << "wc -l failed\n";
  });

  std::cout << "file: " << mb << " MiB, captures " << stats.captures << ", words " << stats.words << ", top "
            << (stats.topApps.empty() ? "-" : stats.topApps.front()) << "\n";
  std::cout << "compute (in memory): " << computeOnly * 1000 << " ms, " << mb / computeOnly << " MiB/s\n";
  std::cout << "read + compute:      " << readAndCompute * 1000 << " ms, " << mb / readAndCompute
            << " MiB/s\n";
  std::cout << "wc -l:               " << wc * 1000 << " ms, " << mb / wc << " MiB/s\n";
  std::ostringstream ratio;
  ratio.precision(1);
  // Both sides read the file: 0.030 s against 0.010 s prints 3.0x.
  ratio << std::fixed << readAndCompute / wc;
  std::cout << "usageStats: " << ratio.str() << "x wc -l (goal <= 5x)\n";
  return 0;
}
