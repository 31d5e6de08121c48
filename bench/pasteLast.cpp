// What a paste-last press reads on the GUI thread to find the capture it pastes, in a folder that
// holds a heavy user's week of captures: the newest capture alone, beside the whole list the press
// used to read. Median of several runs, the files in the page cache as they are after a capture.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "HeavyHistory.h"
#include "support/testing/TempDir.h"

using namespace tarvo;

namespace {

constexpr int kCaptures = 8'000;  // seven days of a 400,000-row year
constexpr int kRuns = 9;
constexpr double kGoalMs = 50;  // as a page's opening: one press, once

template <class Work>
double medianMs(Work work) {
  std::vector<double> ms;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main() {
  testing::TempDir home("bench-pasteLast");
  testing::ScopedHome scoped(home.path());
  const std::filesystem::path folder = CaptureStore::folder();
  std::filesystem::create_directories(folder);
  for (int i = 0; i < kCaptures; ++i) bench::saveHistoryCapture(folder, i);

  std::size_t listed = 0;
  const double whole = medianMs([&] { listed = CaptureStore::list().size(); });
  bool found = false;
  const double newest = medianMs([&] { found = CaptureStore::newest().has_value(); });
  if (listed != kCaptures || !found) {
    std::fprintf(stderr, "pasteLast: listed %zu of %d captures, newest %s\n", listed, kCaptures,
                 found ? "found" : "missing");
    return 1;
  }
  std::printf("pasteLast: listing all %d captures %.2f ms\n", kCaptures, whole);
  std::printf("pasteLast: the capture a paste takes, among %d saved: %.2f ms (goal <= %.0f ms)\n", kCaptures,
              newest, kGoalMs);
  return 0;
}
