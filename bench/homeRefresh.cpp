// GUI-thread time of the home page's model: one 2-second refresh tick and one reload after a store
// event, with a timings log of 1,000 and of 200,000 rows and 5,000 saved captures. Ticks run with
// nothing new and with one new press appended before each; a store-event reload follows one new
// press and its saved capture. The session read of every tick goes to the real Secret Service
// (whatever the session bus offers; its own time is printed too).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/SessionStores.h"
#include "core/TimingRow.h"
#include "history/CaptureStore.h"
#include "platform/secrets/linux/LibsecretStore.h"
#include "support/Clock.h"
#include "support/ManualExecutor.h"
#include "support/Scheduler.h"
#include "support/testing/TempDir.h"
#include "ui/home/HomeModel.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using tarvo::Date;

constexpr int kCaptures = 5'000;
constexpr int kTicks = 60;
constexpr int kReloads = 30;
const Date kStart = Date{} + std::chrono::seconds(1'800'000'000);

tarvo::TimingRow makeRow(int i) {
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
  tarvo::TimingRow row;
  row.ts = kStart + std::chrono::seconds(i * 7);
  row.app = apps[static_cast<std::size_t>(i * 7) % apps.size()];
  row.path = i % 3 == 0 ? tarvo::CapturePath::chrome : tarvo::CapturePath::ax;
  row.captureMs = 100 + i % 700;
  row.frameMs = 400 + (i * 13) % 2000;
  row.totalMs = row.captureMs + row.frameMs + 5;
  row.textChars = (i * 101) % 20000;
  row.status = statuses[static_cast<std::size_t>(i * 5) % statuses.size()];
  return row;
}

void writeLog(const fs::path& file, int rows) {
  fs::create_directories(file.parent_path());
  std::string text = std::string(tarvo::TimingRow::kHeader) + "\n";
  for (int i = 0; i < rows; ++i) text += tarvo::TimingRow::csvLine(makeRow(i)) + "\n";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

void appendRow(const fs::path& file, int i) {
  std::ofstream(file, std::ios::binary | std::ios::app) << tarvo::TimingRow::csvLine(makeRow(i)) + "\n";
}

void saveCapture(const fs::path& folder, int rows, int i) {
  // Captures belong to the newest rows, as retention keeps the recent ones.
  const tarvo::TimingRow row = makeRow(rows - kCaptures + i);
  const std::string name =
      tarvo::TimingRow::formatTimestamp(row.ts) + "-" + tarvo::CaptureStore::slug(row.app) + ".txt";
  std::ofstream(folder / name, std::ios::binary)
      << "# app=" << tarvo::CaptureStore::slug(row.app) << " path=ax status=ok totalMs=" << row.totalMs
      << " image=none\n[Mail — Inbox]\n"
      << std::string(600, 'x') << "\n";
}

double ms(Steady::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
  double median = 0;
  double max = 0;
};

Figures figures(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples.back()};
}

template <class F>
double timed(F&& f) {
  const auto t0 = Steady::now();
  f();
  return ms(Steady::now() - t0);
}

struct Run {
  double firstLoad = 0;
  Figures idleTick, pressTick, storeReload;
};

double sessionMs = 0;

tarvo::ManualExecutor* mainQueue = nullptr;

// The usage figures count the log on a worker after each change; ticks are 2 s apart, so let it
// finish between the timed ticks instead of sharing the processor with them.
void settle(tarvo::HomeModel& model) {
  mainQueue->drainUntil([&] { return !model.usage().inFlight(); }, 60.0);
}

Run measure(int rows) {
  tarvo::testing::TempDir home("bench-homeRefresh");
  tarvo::testing::ScopedHome scopedHome(home.path());
  const fs::path log = tarvo::TimingRow::timingsFile();
  const fs::path captures = tarvo::CaptureStore::folder();
  writeLog(log, rows);
  fs::create_directories(captures);
  for (int i = 0; i < kCaptures; ++i) saveCapture(captures, rows, i);

  tarvo::ManualScheduler scheduler;
  tarvo::HomeModel::Environment env;
  env.scheduler = &scheduler;
  env.runOffMain = [](std::function<void()>) {};  // no launch refresh against a relay here
  env.sessionLoad = [&sessionMs] {
    tarvo::SessionLoad load = tarvo::SessionLoad::signedOut();
    sessionMs += timed([&] { load = tarvo::homeSessionLoad(); });
    return load;
  };
  tarvo::HomeModel model(nullptr, true, env);

  Run run;
  run.firstLoad = timed([&] { model.start(); });
  settle(model);
  int next = rows;
  std::vector<double> idle, press, reload;
  sessionMs = 0;
  for (int i = 0; i < kTicks; ++i) idle.push_back(timed([&] { model.refresh(); }));
  settle(model);
  std::printf("  (session read inside the idle ticks: %.3f ms a tick)\n", sessionMs / kTicks);
  for (int i = 0; i < kTicks; ++i) {
    appendRow(log, next++);
    press.push_back(timed([&] { model.refresh(); }));
    settle(model);
  }
  for (int i = 0; i < kReloads; ++i) {
    appendRow(log, next);
    saveCapture(captures, next + kCaptures, 0);
    ++next;
    reload.push_back(timed([&] { model.reloadRows(); }));
  }
  model.stop();
  if (model.pressRows().size() != static_cast<std::size_t>(next) || model.entries().size() != 20) {
    std::fprintf(stderr, "homeRefresh bench: %zu rows, %zu entries held\n", model.pressRows().size(),
                 model.entries().size());
    std::exit(1);
  }
  run.idleTick = figures(idle);
  run.pressTick = figures(press);
  run.storeReload = figures(reload);
  return run;
}

}  // namespace

int main() {
  tarvo::ManualExecutor executor;  // stands in for the GUI thread's queue
  tarvo::MainExecutor::setShared(&executor);
  mainQueue = &executor;
  tarvo::SecretStore::installShared(std::make_shared<tarvo::LibsecretStore>());

  std::vector<double> session;
  std::int32_t status = 0;
  for (int i = 0; i < 20; ++i)
    session.push_back(timed([&] {
      tarvo::SessionLoad load = tarvo::loadStoredSession();
      status = load.isUnreadable() ? load.status() : 0;
    }));
  const Figures read = figures(session);
  std::printf("session read on the GUI thread: median %.2f ms, max %.2f ms (status %d; bound 3000 ms)\n",
              read.median, read.max, static_cast<int>(status));

  const Run small = measure(1'000);
  const Run large = measure(200'000);
  for (const auto& [rows, run] : {std::pair{1'000, small}, std::pair{200'000, large}}) {
    std::printf("%d rows, %d captures: first load %.1f ms\n", rows, kCaptures, run.firstLoad);
    std::printf("  tick, nothing new:   median %.3f ms, max %.3f ms\n", run.idleTick.median,
                run.idleTick.max);
    std::printf("  tick, one new press: median %.3f ms, max %.3f ms\n", run.pressTick.median,
                run.pressTick.max);
    std::printf("  store-event reload (press + capture): median %.3f ms, max %.3f ms\n",
                run.storeReload.median, run.storeReload.max);
  }
  const double ratio = std::max(large.idleTick.median / small.idleTick.median,
                                large.pressTick.median / small.pressTick.median);
  const double slowest = std::max({large.idleTick.max, large.pressTick.max, large.storeReload.max,
                                   small.idleTick.max, small.pressTick.max, small.storeReload.max});
  std::printf(
      "homeRefresh: 200,000-row tick %.2fx the 1,000-row tick (goal <= 1.5x), slowest tick %.2f ms "
      "(goal <= 16 ms)\n",
      ratio, slowest);
  tarvo::MainExecutor::setShared(nullptr);
  return 0;
}
