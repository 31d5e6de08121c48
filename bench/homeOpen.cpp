// How long the GUI thread stops answering while Home opens. The home page is shown in a window on
// the headless desktop, as the Hub shows it, over an empty history and over a heavy user's
// (200,000 timings rows, 5,000 saved captures). A probe timer on the GUI thread fires every 2 ms;
// the longest gap between its firings, from just before the page is shown until the rows, the
// usage figures and the account have landed, is the stall a person would feel. Then the window is
// closed and shown again, and the page is made anew (the Hub does so when Home is selected again).
// Last, while the page shows the heavy history, its log is replaced: another such file moved over
// it, then the log truncated and written again, then emptied and written back 3 s later, then grown
// by as many rows again in one write, each until the page shows the new rows.
#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "BenchHubServices.h"
#include "HeavyHistory.h"
#include "StallProbe.h"
#include "platform/fileevents/linux/InotifyFileEvents.h"
#include "platform/secrets/linux/LibsecretStore.h"
#include "support/testing/TempDir.h"
#include "ui/home/HomePage.h"
#include "ui/state/HubWindowEvents.h"

namespace {

using namespace tarvo;

constexpr int kRows = 200'000;
constexpr int kCaptures = 5'000;
constexpr int kReplacingRows = 201'000;
constexpr double kGoalMs = 50;

// `rows` presses after the first `first` of the heavy history, added to its log in one write.
void appendHistoryLog(const std::filesystem::path& file, int first, int rows) {
  std::string text;
  for (int i = first; i < first + rows; ++i) text += TimingRow::csvLine(bench::historyRow(i)) + "\n";
  std::ofstream(file, std::ios::binary | std::ios::app) << text;
}

// A window holding the home page, as the Hub holds it; each history is read under its own HOME.
struct Window {
  explicit Window(const std::filesystem::path& home) : home(home) {
    window.resize(960, 680);
    new QVBoxLayout(&window);
    window.layout()->setContentsMargins(0, 0, 0, 0);
  }
  void makePage() {
    static InotifyFileEvents events;
    static bench::BenchHomeSources sources;
    fakes.background.runner = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    page = std::make_unique<HomePage>(
        selection, bench::benchServices(fakes, Scheduler::shared(), MainExecutor::shared(), sources, &events),
        std::nullopt, &window);
    window.layout()->addWidget(page.get());
  }
  void show() {
    window.show();
    emit fakes.hubWindow.shown();
  }
  void close() {
    emit fakes.hubWindow.willClose();
    window.hide();
  }
  bool landed(std::size_t rows, std::int64_t captures) const {
    HomeModel* m = page ? page->model() : nullptr;
    return m && m->accountState() && m->pressRows().size() == rows && m->savedCount() == captures &&
           !m->usage().inFlight() && m->usage().state().which() != UsageTilesState::Case::loading;
  }

  std::filesystem::path home;
  HubSelection selection;
  testing::FakeHubServices fakes;
  QWidget window;
  std::unique_ptr<HomePage> page;
};

bench::StallProbe* probe = nullptr;

// The longest stall from `act` until the window's page has landed; negative when it never did.
double stall(Window& w, std::size_t rows, std::int64_t captures, const std::function<void()>& act) {
  testing::ScopedHome scoped(w.home);
  return probe->until(
      act, [&] { return w.landed(rows, captures); }, 120'000);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bench::GuiThread gui;
  SecretStore::installShared(std::make_shared<LibsecretStore>());
  bench::StallProbe timer;
  probe = &timer;

  testing::TempDir emptyHome("bench-homeOpen-empty"), heavyHome("bench-homeOpen-heavy");
  {
    testing::ScopedHome scoped(heavyHome.path());
    bench::writeHistory(kRows, kCaptures);
  }
  Window empty(emptyHome.path()), heavy(heavyHome.path());

  const double emptyOpen = stall(empty, 0, 0, [&] {
    empty.makePage();
    empty.show();
  });
  empty.close();
  const double heavyOpen = stall(heavy, kRows, kCaptures, [&] {
    heavy.makePage();
    heavy.show();
  });
  heavy.close();
  bench::spin({}, 300);
  const double reopen = stall(heavy, kRows, kCaptures, [&] { heavy.show(); });
  const double remade = stall(heavy, kRows, kCaptures, [&] {
    heavy.page.reset();
    heavy.makePage();
    heavy.page->show();
  });

  std::filesystem::path log;
  {
    testing::ScopedHome scoped(heavyHome.path());
    log = TimingRow::timingsFile();
  }
  const std::filesystem::path other = log.string() + ".other";
  bench::writeHistoryLog(other, kReplacingRows);
  const double movedOver =
      stall(heavy, kReplacingRows, kCaptures, [&] { std::filesystem::rename(other, log); });
  std::thread writer;  // the GUI thread only waits, as it would for another program's write
  const double rewritten = stall(heavy, kRows, kCaptures,
                                 [&] { writer = std::thread([&] { bench::writeHistoryLog(log, kRows); }); });
  writer.join();
  // The page has shown the emptied log by the time the rows come back.
  const double writtenBack = stall(heavy, kReplacingRows, kCaptures, [&] {
    std::filesystem::resize_file(log, 0);
    writer = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      bench::writeHistoryLog(log, kReplacingRows);
    });
  });
  writer.join();
  const double appended = stall(heavy, 2 * kReplacingRows, kCaptures, [&] {
    writer = std::thread([&] { appendHistoryLog(log, kReplacingRows, kReplacingRows); });
  });
  writer.join();
  heavy.close();

  if (emptyOpen < 0 || heavyOpen < 0 || reopen < 0 || remade < 0 || movedOver < 0 || rewritten < 0 ||
      writtenBack < 0 || appended < 0) {
    std::fprintf(stderr,
                 "homeOpen: the page never showed all of its history (%.0f, %.0f, %.0f, %.0f, %.0f, %.0f, "
                 "%.0f, %.0f)\n",
                 emptyOpen, heavyOpen, reopen, remade, movedOver, rewritten, writtenBack, appended);
    return 1;
  }
  std::printf("longest GUI-thread stall, empty history: open %.1f ms\n", emptyOpen);
  std::printf(
      "longest GUI-thread stall, %d rows and %d captures: open %.1f ms, window shown again %.1f ms, "
      "page made again %.1f ms\n",
      kRows, kCaptures, heavyOpen, reopen, remade);
  std::printf(
      "longest GUI-thread stall while the shown log is replaced: %d rows moved over it %.1f ms, "
      "truncated and rewritten with %d rows %.1f ms\n",
      kReplacingRows, movedOver, kRows, rewritten);
  std::printf(
      "longest GUI-thread stall while the shown log grows by a lot at once: emptied, then %d rows written "
      "back 3 s later %.1f ms; %d rows appended in one write %.1f ms\n",
      kReplacingRows, writtenBack, kReplacingRows, appended);
  std::printf(
      "homeOpen: longest stall %.1f ms on %d rows and %d captures, opening, replacing or growing the log "
      "(goal <= %.0f ms), %.1f ms on an empty history\n",
      std::max({heavyOpen, reopen, remade, movedOver, rewritten, writtenBack, appended}), kRows, kCaptures,
      kGoalMs, emptyOpen);
  heavy.page.reset();
  empty.page.reset();
  return 0;
}
