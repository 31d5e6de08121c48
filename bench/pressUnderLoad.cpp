// Presses on a busy machine, twice the cores kept busy throughout: the first press on LibreOffice
// Calc and on Firefox ESR right after each starts (fresh starts, each application stopped after its
// press), in the order a press reads: the accessibility reader within its budget, then the window's
// picture within its own when the reader gave nothing or too little. And what the cells the cursor
// visited cost a press on Calc: it makes a new object for every cell, names each the sheet's active
// descendant, and the focus claims kept are read at every press. Needs the headless desktop:
//   scripts/with-desktop build-bench/bench/bench_pressUnderLoad
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../tests/integration/ax/ChildProcess.h"
#include "../tests/integration/support/Office.h"
#include "../tests/integration/support/Polling.h"
#include "capture/AXCapture.h"
#include "capture/CapturePipeline.h"
#include "capture/ScreenshotCapture.h"
#include "platform/ax/linux/AtspiAccessibility.h"
#include "platform/hotkeys/linux/X11GlobalHotkeys.h"
#include "platform/prefs/FakePreferences.h"
#include "platform/screen/linux/X11Screen.h"
#include "platform/workspace/FakeWorkspace.h"
#include "support/Log.h"
#include "support/ManualExecutor.h"
#include "support/Text.h"

using namespace tarvo;
using Steady = std::chrono::steady_clock;

namespace {

// Starts of each application; TARVO_BENCH_STARTS changes it for a quick look.
int starts() {
  const char* n = std::getenv("TARVO_BENCH_STARTS");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 20;
}

double msSince(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Desk {
  std::shared_ptr<screen::X11Screen> screen = std::make_shared<screen::X11Screen>();
  // Started once, as the application starts it: it hears every application's focus events.
  std::shared_ptr<ax::AtspiAccessibility> a11y = std::make_shared<ax::AtspiAccessibility>(screen);
  std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
  FakePreferenceDomain preferences;  // reading screens as images: on
  ManualExecutor executor;
  hotkeys::X11GlobalHotkeys grab{executor};
  bool pressed = false;
};

// The active window is one of `pid`'s and its title names the document: what a user waits for.
bool shows(Desk& desk, pid_t pid, const std::string& title) {
  const auto active = desk.screen->activeWindow();
  const auto windows = desk.screen->onScreenWindows();
  if (!active || !windows) return false;
  for (std::size_t i : screen::windowsOf(*windows, pid)) {
    if ((*windows)[i].id == *active && (*windows)[i].title.find(title) != std::string::npos) return true;
  }
  return false;
}

// Ended: no such process, or one that is only waiting to be reaped.
bool gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

struct Press {
  double readMs = 0;
  double shotMs = 0;
  double pictureWorkMs =
      -1;  // the picture's own work to its end, also past the budget; -1 when it never ended
  std::string pictureSteps;  // where that work's time went
  bool text = false;
  bool shot = false;
  bool picture = false;
  bool nothing() const { return !text && !picture; }
};

// The live screenshot reader, timing its own work to the end even when the budget cuts the press.
struct TimedPicture {
  std::shared_ptr<std::atomic<double>> doneMs = std::make_shared<std::atomic<double>>(-1);
  std::shared_ptr<std::string> steps = std::make_shared<std::string>();  // written before doneMs
  Steady::time_point start = Steady::now();

  std::optional<Capture> capture(Desk& desk) {
    const ScreenServices services{desk.screen, desk.a11y, desk.workspace};
    ScreenshotCapture reader(
        desk.preferences, [screen = desk.screen] { return screen->preflightScreenCapture(); },
        [services, done = doneMs, text = steps, start = start](ImageReadingConsent consent,
                                                               PictureSteps& steps) {
          auto read = ScreenshotCapture::readFrontWindow(services, consent, &steps);
          *text = steps.describe();
          done->store(msSince(start));
          return read;
        });
    return reader.capture(Seconds(CapturePipeline::kScreenshotBudget));
  }
  // The work's duration once it ended, waited for at most 10 s; -1 when it did not end.
  double workMs() const {
    (void)testing::waitUntil([&] { return doneMs->load() >= 0; }, 10);
    return doneMs->load();
  }
};

// One press as the pipeline makes it, through the product's grab of its shortcut (the grab moves
// the keyboard focus, and the application's focus events are what the reader starts from).
std::optional<Press> press(Desk& desk, const RunningApplication& app) {
  desk.workspace->setFrontmost(app);
  desk.pressed = false;
  if (std::system("xdotool keydown super+apostrophe keyup apostrophe keyup super") != 0 ||
      !desk.executor.drainUntil([&] { return desk.pressed; }, 5))
    return std::nullopt;
  Press p;
  auto start = Steady::now();
  auto read = AXCapture(*desk.a11y, *desk.workspace).capture(Seconds(CapturePipeline::kAccessibilityBudget));
  p.readMs = msSince(start);
  p.text = read && read->text && !read->text->empty();
  const bool thin =
      !read || (!read->focusedPaneIdentified &&
                text::graphemeCountUpTo(read->text.value_or(""), CapturePipeline::kThinTextCharacters) <
                    CapturePipeline::kThinTextCharacters);
  if (thin) {
    p.shot = true;
    TimedPicture timed;
    auto picture = timed.capture(desk);
    p.shotMs = msSince(timed.start);
    p.picture = picture && picture->imageJPEG;
    p.pictureWorkMs = timed.workMs();
    if (p.pictureWorkMs >= 0) p.pictureSteps = *timed.steps;
  }
  return p;
}

void print(const char* label, int n, const Press& p) {
  std::printf("%s first press %d: read %.0f ms (%s)", label, n, p.readMs, p.text ? "text" : "nothing");
  if (p.shot) {
    std::printf(", picture %.0f ms (%s; its work took ", p.shotMs, p.picture ? "yes" : "none");
    if (p.pictureWorkMs >= 0)
      std::printf("%.0f ms: %s)", p.pictureWorkMs, p.pictureSteps.c_str());
    else
      std::printf("over 10 s)");
  }
  std::printf("%s\n", p.nothing() ? "  GAVE NOTHING" : "");
  std::fflush(stdout);
}

struct Tally {
  int made = 0;
  int nothing = 0;
  std::vector<double> reads;
  std::vector<double> totals;
  std::vector<double> pictures;  // the pictures' own work; one that never ended counts as 10 s
  double slowestPicture = -1;
  std::string slowestSteps;
  void add(const Press& p) {
    ++made;
    nothing += p.nothing() ? 1 : 0;
    reads.push_back(p.readMs);
    totals.push_back(p.readMs + p.shotMs);
    if (!p.shot) return;
    pictures.push_back(p.pictureWorkMs >= 0 ? p.pictureWorkMs : 10000);
    if (pictures.back() > slowestPicture) {
      slowestPicture = pictures.back();
      slowestSteps = p.pictureWorkMs >= 0 ? p.pictureSteps : "never ended";
    }
  }
};

// Keys to the active window, one after another.
bool keys(const std::string& key, int times) {
  std::vector<std::string> args{"key", "--delay", "40"};
  for (int i = 0; i < times; ++i) args.push_back(key);
  testing::ChildProcess xdotool("xdotool", args);
  return xdotool.waitForExit(30).has_value();
}

// Finding the focused element of Calc after the cursor visited 17 cells (as many claims as the
// tracker keeps, and one more) against a tracker that heard only the last move, the same cell
// found by both, alternating; the medians' difference in milliseconds, none when it could not be
// measured.
std::optional<double> visitedCellsCost(Desk& desk, pid_t pid) {
  const auto heard = desk.a11y->focusEventCount();
  if (!keys("Down", 17) ||
      !testing::waitUntil([&] { return desk.a11y->focusEventCount() >= heard + 17; }, 30))
    return std::nullopt;
  ax::AtspiAccessibility fresh(desk.screen);
  if (!fresh.start()) return std::nullopt;
  const auto freshHeard = fresh.focusEventCount();
  if (!keys("Up", 1) || !testing::waitUntil([&] { return fresh.focusEventCount() > freshHeard; }, 10))
    return std::nullopt;
  auto find = [&](ax::AtspiAccessibility& a11y, std::vector<double>& times) {
    const auto scope = a11y.beginRead();
    auto app = a11y.applicationElement(pid);
    if (!app) return std::optional<std::pair<std::string, std::string>>();
    app->setMessagingTimeout(AXCapture::kMessagingTimeout);
    const auto start = Steady::now();
    auto focused = app->element(ax::kFocusedUIElement);
    times.push_back(msSince(start));
    return focused ? ax::AtspiAccessibility::address(*focused) : std::nullopt;
  };
  std::vector<double> kept, one;
  // Calc catches up with the keys first; a first round of each learns what a session learns once
  // of an application.
  if (!testing::waitUntil(
          [&] {
            const auto a = find(*desk.a11y, kept);
            return a && a == find(fresh, one);
          },
          30))
    return std::nullopt;
  kept.clear();
  one.clear();
  int differed = 0;
  while (kept.size() < 15 && differed < 15) {
    const auto a = find(*desk.a11y, kept);
    const auto b = find(fresh, one);
    if (!a || a != b) {
      ++differed;
      kept.pop_back();
      one.pop_back();
    }
  }
  if (kept.size() < 15) {
    std::fprintf(stderr, "pressUnderLoad: the two trackers kept finding different focused elements\n");
    return std::nullopt;
  }
  std::printf("focused element after 17 cells: median %.1f ms; after the last move only: median %.1f ms\n",
              median(kept), median(one));
  return median(kept) - median(one);
}

// An application's first presses, each after a start of its own: `start` starts it, `pidOf` names
// the process that shows its window (whose title holds `title`), and `onLast` runs after the last
// press, still under the load.
Tally firstPresses(Desk& desk, int busy, RunningApplication app, const std::string& title,
                   const std::function<std::unique_ptr<testing::ChildProcess>()>& start,
                   const std::function<pid_t(testing::ChildProcess&)>& pidOf,
                   const std::function<void(pid_t)>& onLast) {
  Tally tally;
  for (int n = 1; n <= starts(); ++n) {
    auto process = start();
    pid_t pid = 0;
    const auto started = Steady::now();
    if (!testing::waitUntil([&] { return (pid = pidOf(*process)) > 0 && shows(desk, pid, title); }, 120)) {
      std::fprintf(stderr, "pressUnderLoad: %s did not show its window (is it installed?)\n",
                   app.localizedName.c_str());
      break;
    }
    const double startMs = msSince(started);
    std::optional<Press> p;
    {
      testing::BusyLoad load(busy, 300);
      app.pid = pid;
      p = press(desk, app);
      if (p) {
        tally.add(*p);
        print(app.bundleID.c_str(), n, *p);
        std::printf("  (shown %.0f ms after the start)\n", startMs);
        if (n == starts() && onLast) onLast(pid);
      }
    }
    if (!p) {
      std::fprintf(stderr, "pressUnderLoad: the shortcut press did not arrive\n");
      break;
    }
    process.reset();
    // The profile is free for the next start only once the program has gone.
    if (!testing::waitUntil([&] { return gone(pid); }, 10)) kill(pid, SIGKILL);
    (void)testing::waitUntil([&] { return gone(pid); }, 5);
  }
  return tally;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    std::fprintf(stderr,
                 "pressUnderLoad needs the headless desktop (a display, a session bus and the "
                 "accessibility bus). Run it as:\n  scripts/with-desktop %s\n",
                 argv[0]);
    return 2;
  }
  QCoreApplication qt(argc, argv);
  // TARVO_LOG=capture,platform.ax,platform.screen says which step of a press gave nothing; each
  // line carries its time since the bench began.
  const auto began = Steady::now();
  if (const char* selection = std::getenv("TARVO_LOG")) {
    log::setEnabledCategories(log::parseSelection(selection));
    log::setSink([began](log::Category c, std::string_view line) {
      std::fprintf(stderr, "%9.1f %s: %.*s\n", msSince(began), log::nameOf(c).data(), int(line.size()),
                   line.data());
    });
  }
  Desk desk;
  if (!desk.a11y->start()) {
    std::fprintf(stderr, "pressUnderLoad: the accessibility bus does not answer\n");
    return 1;
  }
  if (desk.grab.bind("capture", hotkeys::Shortcut{"apostrophe", hotkeys::command},
                     [&] { desk.pressed = true; }) != hotkeys::GrabOutcome::grabbed) {
    std::fprintf(stderr, "pressUnderLoad: the shortcut could not be grabbed\n");
    return 1;
  }
  const char* scratch = std::getenv("TARVO_DESKTOP_DIR");
  const auto dir = std::filesystem::path(scratch ? scratch : "/tmp") / ("press-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The busy processes run from the moment the window shows until the press has ended: a start
  // under that load takes most of a minute, and the press is what is measured.
  const int busy = 2 * testing::cores();

  // Calc, one profile for every start (a new profile's first start restarts the program).
  std::optional<double> claimsCost;
  const std::string sheet = testing::writeFruitSheet(dir / "fruit.fods");
  const Tally calc = firstPresses(
      desk, busy, {"libreoffice-calc", "LibreOffice Calc", 0}, "fruit",
      [&] { return testing::startOffice("--calc", dir / "calc", sheet); },
      [](testing::ChildProcess& launcher) { return testing::office(launcher.pid()); },
      [&](pid_t pid) { claimsCost = visitedCellsCost(desk, pid); });

  // Firefox, one profile for every start; a start after one stopped restores nothing.
  const auto profile = dir / "firefox";
  std::filesystem::create_directories(profile);
  std::ofstream(profile / "user.js") << "user_pref(\"browser.sessionstore.resume_from_crash\", false);\n";
  std::ofstream(dir / "page.html")
      << "<!doctype html><title>Birds</title><p>The first paragraph of the page names a lapwing, a "
         "curlew and a dunlin, long enough to be the window's text.</p><p>The second one closes "
         "the page.</p>";
  const Tally firefox = firstPresses(
      desk, busy, {"firefox-esr", "Firefox ESR", 0}, "Birds",
      [&] {
        return std::make_unique<testing::ChildProcess>(
            "firefox-esr", std::vector<std::string>{"--no-remote", "--profile", profile.string(),
                                                    "file://" + (dir / "page.html").string()});
      },
      [](testing::ChildProcess& browser) { return browser.pid(); }, nullptr);
  std::filesystem::remove_all(dir);
  std::printf("run time %.0f s\n", msSince(began) / 1000);

  const std::string under = "under " + std::to_string(busy) + " busy processes (twice the cores)";
  for (const auto& [name, tally] : {std::pair<const char*, const Tally&>{"LibreOffice Calc", calc},
                                    std::pair<const char*, const Tally&>{"Firefox ESR", firefox}}) {
    std::printf(
        "pressUnderLoad: first press on %s %s: %d of %d gave nothing (goal 0); reads median %.0f ms, "
        "longest %.0f ms (budget %.0f ms); presses median %.0f ms, longest %.0f ms\n",
        name, under.c_str(), tally.nothing, tally.made, median(tally.reads),
        tally.reads.empty() ? 0.0 : *std::max_element(tally.reads.begin(), tally.reads.end()),
        CapturePipeline::kAccessibilityBudget * 1000, median(tally.totals),
        tally.totals.empty() ? 0.0 : *std::max_element(tally.totals.begin(), tally.totals.end()));
  }
  // Half the picture's budget, so that a slower machine of the same kind still makes it.
  std::vector<double> pictures = calc.pictures;
  pictures.insert(pictures.end(), firefox.pictures.begin(), firefox.pictures.end());
  if (pictures.empty()) {
    std::printf("pressUnderLoad: no press needed the window's picture %s\n", under.c_str());
  } else {
    std::printf(
        "pressUnderLoad: the window's picture %s: median %.0f ms, longest %.0f ms of %zu (goal <= %.0f ms, "
        "half its budget)\n",
        under.c_str(), median(pictures), *std::max_element(pictures.begin(), pictures.end()), pictures.size(),
        CapturePipeline::kScreenshotBudget * 1000 / 2);
    const Tally& slow = calc.slowestPicture >= firefox.slowestPicture ? calc : firefox;
    std::printf("pressUnderLoad: the slowest picture, %.0f ms: %s\n", slow.slowestPicture,
                slow.slowestSteps.c_str());
  }
  if (claimsCost) {
    std::printf(
        "pressUnderLoad: the focus claims of 17 cells visited add %.1f ms to a press on Calc %s "
        "(goal: a few ms, <= 5)\n",
        *claimsCost, under.c_str());
  } else {
    std::printf(
        "pressUnderLoad: what the claims of the cells visited add to a press on Calc could not be "
        "measured\n");
  }
  const bool complete = calc.made == starts() && firefox.made == starts() && claimsCost;
  return complete ? 0 : 1;
}
