// GUI-thread time of the home page's model: one 2-second refresh tick and one reload after a store
// event, with a timings log of 1,000 and of 200,000 rows and 5,000 saved captures. Ticks run with
// nothing new and with one new press appended before each; a store-event reload follows one new
// press and its saved capture. The session read of every tick goes to the real Secret Service
// (whatever the session bus offers) on a worker; its own time is printed too. A step's GUI-thread
// time includes what its workers post back (the first load's rows, the account).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchHubServices.h"
#include "HeavyHistory.h"
#include "core/SessionStores.h"
#include "platform/secrets/linux/LibsecretStore.h"
#include "support/Clock.h"
#include "support/ManualExecutor.h"
#include "support/Scheduler.h"
#include "support/testing/TempDir.h"
#include "ui/home/HomeModel.h"
#include "ui/testing/FakeHubServices.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr int kCaptures = 5'000;
constexpr int kTicks = 60;
constexpr int kReloads = 30;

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

tarvo::ManualExecutor* mainQueue = nullptr;

// One history and the model over it. Paths follow HOME, so each tick runs with its own HOME.
struct Bench {
  explicit Bench(int rows) : rows(rows), next(rows) {
    tarvo::testing::ScopedHome scoped(home.path());
    log = tarvo::TimingRow::timingsFile();
    captures = tarvo::CaptureStore::folder();
    tarvo::bench::writeHistory(rows, kCaptures);
    fakes.background.runner = [this](std::function<void()> work) {
      ++working;
      std::thread([this, work = std::move(work)] {
        work();
        --working;
      }).detach();
    };
    sources.session = [this] {
      tarvo::SessionLoad load = tarvo::SessionLoad::signedOut();
      sessionMs.back() += timed([&] { load = tarvo::homeSessionLoad(); });
      return load;
    };
    model = std::make_unique<tarvo::HomeModel>(nullptr, true, tarvo::bench::benchServices(fakes, scheduler, *mainQueue, sources));
  }

  // Times `step` with this history's HOME, and then what its workers post back.
  double run(const std::function<void()>& step) {
    tarvo::testing::ScopedHome scoped(home.path());
    sessionMs.push_back(0);
    double t = timed(step);
    while (working > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    t += timed([] { mainQueue->drain(); });
    // The usage figures count the log on a worker after each change; ticks are 2 s apart, so
    // it finishes between them instead of sharing the processor with the next one.
    mainQueue->drainUntil([&] { return !model->usage().inFlight(); }, 60.0);
    return t;
  }

  int rows;
  int next;
  tarvo::testing::TempDir home{"bench-homeRefresh"};
  fs::path log;
  fs::path captures;
  tarvo::ManualScheduler scheduler;
  tarvo::testing::FakeHubServices fakes;
  tarvo::bench::BenchHomeSources sources;
  std::unique_ptr<tarvo::HomeModel> model;
  std::vector<double> sessionMs;  // on a worker
  std::atomic<int> working{0};
};

// Ticks are 2 s apart: whatever the model touched has left the processor's caches by the next one.
void coolCaches() {
  static std::vector<char> other(64u << 20);
  for (std::size_t i = 0; i < other.size(); i += 64) other[i] = static_cast<char>(other[i] + 1);
}

struct Samples {
  std::vector<double> idle, press, reload;
};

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
  std::printf("session read (on a worker): median %.2f ms, max %.2f ms (status %d; bound 3000 ms)\n",
              read.median, read.max, static_cast<int>(status));

  Bench small(1'000), large(200'000);
  for (Bench* b : {&small, &large}) {
    const double first = b->run([&] { b->model->start(); });
    std::printf("%d rows, %d captures: first load, GUI-thread time %.1f ms\n", b->rows, kCaptures, first);
  }
  // The two histories take turns, so drift of the machine or of the keyring touches both alike.
  std::map<Bench*, Samples> samples;
  auto each = [&](int count, const std::function<void(Bench&)>& prepare,
                  const std::function<void(Bench&)>& step, std::vector<double> Samples::*into) {
    for (int i = 0; i < count; ++i) {
      for (Bench* b : i % 2 ? std::vector{&large, &small} : std::vector{&small, &large}) {
        prepare(*b);
        coolCaches();
        (samples[b].*into).push_back(b->run([&] { step(*b); }));
      }
    }
  };
  auto refresh = [](Bench& b) { b.model->refresh(); };
  each(
      kTicks, [](Bench&) {}, refresh, &Samples::idle);
  each(
      kTicks, [](Bench& b) { tarvo::bench::appendHistoryRow(b.log, b.next++); }, refresh, &Samples::press);
  each(
      kReloads,
      [](Bench& b) {
        tarvo::bench::appendHistoryRow(b.log, b.next);
        tarvo::bench::saveHistoryCapture(b.captures, b.next);
        ++b.next;
      },
      [](Bench& b) { b.model->reloadRows(); }, &Samples::reload);

  double slowest = 0;
  std::vector<Figures> idleTicks, pressTicks;
  for (Bench* b : {&small, &large}) {
    b->model->stop();
    if (b->model->pressRows().size() != static_cast<std::size_t>(b->next) ||
        b->model->entries().size() != 20) {
      std::fprintf(stderr, "homeRefresh bench: %zu rows, %zu entries held\n", b->model->pressRows().size(),
                   b->model->entries().size());
      return 1;
    }
    const Samples& s = samples[b];
    const Figures idle = figures(s.idle), press = figures(s.press), reload = figures(s.reload);
    std::vector<double> session(b->sessionMs.begin() + 1, b->sessionMs.begin() + 1 + kTicks);
    std::printf("%d rows, %d captures, GUI-thread time:\n", b->rows, kCaptures);
    std::printf("  tick, nothing new:   median %.3f ms, max %.3f ms (its session read on a worker: median %.3f ms)\n",
                idle.median, idle.max, figures(session).median);
    std::printf("  tick, one new press: median %.3f ms, max %.3f ms\n", press.median, press.max);
    std::printf("  store-event reload (press + capture): median %.3f ms, max %.3f ms\n", reload.median,
                reload.max);
    slowest = std::max({slowest, idle.max, press.max, reload.max});
    idleTicks.push_back(idle);
    pressTicks.push_back(press);
  }
  std::printf(
      "homeRefresh: 200,000-row tick %.2fx the 1,000-row tick (goal <= 1.5x), slowest tick %.2f ms "
      "(goal <= 16 ms)\n",
      std::max(idleTicks[1].median / idleTicks[0].median, pressTicks[1].median / pressTicks[0].median),
      slowest);
  tarvo::MainExecutor::setShared(nullptr);
  return 0;
}
