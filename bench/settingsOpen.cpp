// How long the GUI thread stops answering while Settings opens and refreshes over a heavy user's
// timings log (402,000 rows, about 32 MB). The settings page is shown in a window on the headless
// desktop, as the Hub shows it; a probe timer on the GUI thread fires every 2 ms, and the longest gap
// between its firings, from just before the page is made until its Chrome row and the figure of the
// last captures show what the log says, is the stall a person would feel. The page is made anew
// for a second opening (the Hub makes it at each visit). Then one row is appended, as a press
// appends it, and the stall is taken until the page's next refresh has shown it.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "BenchHubServices.h"
#include "HeavyHistory.h"
#include "StallProbe.h"
#include "support/Paths.h"
#include "support/testing/TempDir.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/SettingsView.h"
#include "ui/state/DiagnosticsReport.h"
#include "ui/state/HubSelection.h"
#include "ui/state/HubWindowEvents.h"
#include "ui/testing/FakeAccount.h"

namespace {

using namespace tarvo;
using bench::spin;

constexpr int kRows = 402'000;
constexpr double kOpenGoalMs = 50;
constexpr double kRefreshGoalMs = 16;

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
  void open() {
    static bench::BenchHomeSources home;
    page.reset();
    page = std::make_unique<SettingsView>(
        selection,
        bench::benchServices(fakes, Scheduler::shared(), MainExecutor::shared(), home, nullptr, &sources),
        &window);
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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bench::GuiThread gui;
  bench::StallProbe probe;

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
    emptyOpen = probe.until([&] { window.open(); },
                            [&] { return window.shows(ChromeTileState::reflectsCheckResult(), false); });
    window.close();
    spin({}, 300);
  }
  testing::ScopedHome scoped(heavyHome.path());
  const double open = probe.until([&] { window.open(); }, [&] { return window.shows(heavyTile, true); });
  window.close();
  spin({}, 300);
  const double madeAgain = probe.until([&] { window.open(); }, [&] { return window.shows(heavyTile, true); });

  // What the machine itself costs: as long a wait with nothing to do.
  spin({}, 100);
  probe.reset();
  spin({}, 2'500);
  const double idle = probe.longest();

  // A press's row that turns the Chrome row, shown at the page's next refresh (every 2 s).
  TimingRow pressed;
  pressed.ts = bench::kHistoryStart + std::chrono::hours(24 * 365);
  pressed.app = "Google Chrome";
  pressed.path = CapturePath::chrome;
  pressed.status = "fallback:chrome-notRunning";
  const double refresh =
      probe.until([&] { TimingRow::appendToTimingsFile(pressed, TimingRow::timingsFile()); },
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
  return 0;
}
