// How long the GUI thread stops answering while Settings opens and refreshes over a heavy user's
// timings log (402,000 rows, about 32 MB). The settings page is shown in a window on the headless
// desktop, as the Hub shows it; a probe timer on the GUI thread fires every 2 ms, and the longest gap
// between its firings, from just before the page is made until its Chrome row and the figure of the
// last captures show what the log says, is the stall a person would feel. The page is made anew
// for a second opening (the Hub makes it at each visit). Then one row is appended, as a press
// appends it, and the stall is taken until the page's next refresh has shown it.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "HeavyHistory.h"
#include "platform/executor/linux/QtMainExecutor.h"
#include "platform/executor/linux/QtScheduler.h"
#include "support/Clock.h"
#include "support/Paths.h"
#include "support/testing/TempDir.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/SettingsView.h"
#include "ui/state/DiagnosticsReport.h"
#include "ui/state/HubSelection.h"
#include "ui/state/HubWindowEvents.h"
#include "ui/testing/FakeAccount.h"
#include "ui/testing/FakeHubServices.h"

namespace {

using Steady = std::chrono::steady_clock;
using namespace tarvo;

constexpr int kRows = 402'000;
constexpr double kOpenGoalMs = 50;
constexpr double kRefreshGoalMs = 16;

double msBetween(Steady::time_point a, Steady::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The longest time between two firings of a 2 ms timer on the GUI thread.
class Probe {
 public:
  Probe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = Steady::now();
      longest_ = std::max(longest_, msBetween(last_, now));
      last_ = now;
    });
    timer_.start();
  }
  void reset() {
    last_ = Steady::now();
    longest_ = 0;
  }
  double longest() const { return longest_; }

 private:
  QTimer timer_;
  Steady::time_point last_ = Steady::now();
  double longest_ = 0;
};

// Runs the event loop for `ms`, or until `done` (then 250 ms more, for whatever lands late).
bool spin(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (done && done()) {
      spin({}, 250);
      return true;
    }
  }
  return !done;
}

// The application's own readers of the log under the current HOME.
struct BenchSettingsSources final : SettingsSources {
  std::filesystem::path timingsLog() override { return TimingRow::timingsFile(); }
  std::optional<std::int64_t> p90() override { return timingsP90(); }
  std::string versionLabel() override { return "bench"; }
  QWidget* makeAssistants(const HubServices&) override { return nullptr; }
};

// A window holding the settings page, as the Hub holds it.
struct Window {
  Window() {
    window.resize(960, 680);
    new QVBoxLayout(&window);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    fakes.signIn = account.environment();
    fakes.background.runner = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
  }
  HubServices services() {
    HubServices s = fakes.services();
    return HubServices{.scheduler = Scheduler::shared(),
                       .main = MainExecutor::shared(),
                       .clock = Clock::system(),
                       .preferences = s.preferences,
                       .notifications = s.notifications,
                       .hubWindow = s.hubWindow,
                       .pasteboard = s.pasteboard,
                       .fileEvents = s.fileEvents,
                       .updater = s.updater,
                       .shortcuts = s.shortcuts,
                       .loginItem = s.loginItem,
                       .signIn = s.signIn,
                       .background = s.background,
                       .permissions = s.permissions,
                       .cards = s.cards,
                       .home = s.home,
                       .settings = sources,
                       .help = s.help};
  }
  void open() {
    page.reset();
    page = std::make_unique<SettingsView>(selection, services(), &window);
    window.layout()->addWidget(page.get());
    window.show();
    page->show();
    emit fakes.hubWindow.shown();
  }
  void close() {
    emit fakes.hubWindow.willClose();
    window.hide();
  }
  // The Chrome row and the figure show what the log says.
  bool shows(const ChromeTileState& tile, bool figure) const {
    auto* p90 = page ? page->findChild<QLabel*>(QStringLiteral("p90")) : nullptr;
    return p90 && page->model().chromeTileState() == tile &&
           p90->text().endsWith(QStringLiteral(" ms")) == figure;
  }

  testing::FakeAccount account;
  testing::FakeHubServices fakes;
  BenchSettingsSources sources;
  HubSelection selection;
  QWidget window;
  std::unique_ptr<SettingsView> page;
};

Probe* probe = nullptr;

// The longest stall from `act` until `landed`; negative when it never did.
double stall(const std::function<void()>& act, const std::function<bool()>& landed) {
  spin({}, 100);
  probe->reset();
  act();
  if (!spin(landed, 60'000)) return -1;
  return probe->longest();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QtMainExecutor executor;
  MainExecutor::setShared(&executor);
  QtScheduler scheduler(executor);
  Scheduler::setShared(&scheduler);
  Probe timer;
  probe = &timer;

  testing::TempDir emptyHome("bench-settingsOpen-empty"), heavyHome("bench-settingsOpen-heavy");
  ChromeTileState heavyTile = ChromeTileState::reflectsCheckResult();
  {
    testing::ScopedHome scoped(heavyHome.path());
    bench::writeHistoryLog(TimingRow::timingsFile(), kRows);
    const auto text = paths::readFile(TimingRow::timingsFile());
    heavyTile =
        ChromeTileState::fromRecentEntries(TimingRow::homeRows(text.value_or(""), TimingRow::kNoLimit));
  }

  Window window;
  double emptyOpen = 0;
  {
    // Pays the first page's one-time costs (fonts, styles) on an empty history.
    testing::ScopedHome scoped(emptyHome.path());
    emptyOpen = stall([&] { window.open(); },
                      [&] { return window.shows(ChromeTileState::reflectsCheckResult(), false); });
    window.close();
    spin({}, 300);
  }
  testing::ScopedHome scoped(heavyHome.path());
  const double open = stall([&] { window.open(); }, [&] { return window.shows(heavyTile, true); });
  window.close();
  spin({}, 300);
  const double madeAgain = stall([&] { window.open(); }, [&] { return window.shows(heavyTile, true); });

  // What the machine itself costs: as long a wait with nothing to do.
  spin({}, 100);
  probe->reset();
  spin({}, 2'500);
  const double idle = probe->longest();

  // A press's row that turns the Chrome row, shown at the page's next refresh (every 2 s).
  TimingRow pressed;
  pressed.ts = bench::kHistoryStart + std::chrono::hours(24 * 365);
  pressed.app = "Google Chrome";
  pressed.path = CapturePath::chrome;
  pressed.status = "fallback:chrome-notRunning";
  const double refresh = stall([&] { TimingRow::appendToTimingsFile(pressed, TimingRow::timingsFile()); },
                               [&] { return window.shows(ChromeTileState::failing("notRunning"), true); });
  window.close();

  if (emptyOpen < 0 || open < 0 || madeAgain < 0 || refresh < 0) {
    std::fprintf(stderr, "settingsOpen: the page never showed what the log says (%.0f, %.0f, %.0f, %.0f)\n",
                 emptyOpen, open, madeAgain, refresh);
    return 1;
  }
  std::printf("longest GUI-thread stall, empty history: open %.1f ms\n", emptyOpen);
  std::printf("longest GUI-thread stall, %d rows: open %.1f ms, page made again %.1f ms\n", kRows, open,
              madeAgain);
  std::printf("longest GUI-thread gap with nothing to do for 2.5 s: %.1f ms\n", idle);
  std::printf(
      "settingsOpen: refresh after one appended row on %d rows: longest stall %.1f ms (goal <= %.0f ms)\n",
      kRows, refresh, kRefreshGoalMs);
  std::printf("settingsOpen: longest stall opening Settings on %d rows %.1f ms (goal <= %.0f ms)\n", kRows,
              std::max(open, madeAgain), kOpenGoalMs);
  window.page.reset();
  MainExecutor::setShared(nullptr);
  return 0;
}
