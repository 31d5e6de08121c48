// The accessibility reader against real applications over AT-SPI, through the real backend: the
// whole-window walk of the test window holding 2,000 labels, on a quiet machine and while a busy
// process per core loads it, and the first press on a new gnome-text-editor (GTK 4) window, on a quiet
// machine and loaded to twice its cores. Needs the headless desktop:
//   scripts/with-desktop build-bench/bench/bench_axRead
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/integration/ax/ChildProcess.h"
#include "capture/AXCapture.h"
#include "platform/ax/linux/AtspiAccessibility.h"
#include "platform/hotkeys/linux/X11GlobalHotkeys.h"
#include "platform/workspace/FakeWorkspace.h"
#include "support/ManualExecutor.h"

using namespace tarvo;

namespace {

// CPU seconds (user + system) of a process, from /proc.
double cpuOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

constexpr int kElements = 2000;
constexpr int kRounds = 7;
constexpr int kEditorWindows = 5;

std::string testWindowPath(const char* self) {
  if (const char* dir = std::getenv("TARVO_BUILD_DIR")) {
    return (std::filesystem::path(dir) / "bin" / "tarvo-test-window").string();
  }
  // build-bench/bench/bench_axRead -> build-bench/bin/tarvo-test-window
  auto exe = std::filesystem::weakly_canonical(std::filesystem::path(self));
  return (exe.parent_path().parent_path() / "bin" / "tarvo-test-window").string();
}

// Starts the test window; its pid once it prints "ready", else -1.
pid_t startWindow(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const std::string count = std::to_string(kElements);
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(fds[1], 1);
    close(fds[0]);
    execl(path.c_str(), path.c_str(), "--elements", count.c_str(), "--focus", "none",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (pid > 0 && std::chrono::steady_clock::now() < deadline && out.find("ready\n") == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buf[64];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
  }
  close(fds[0]);
  if (out.find("ready\n") == std::string::npos) {
    if (pid > 0) kill(pid, SIGTERM);
    return -1;
  }
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    std::fprintf(stderr,
                 "axRead needs the headless desktop (a display, a session bus and the "
                 "accessibility bus). Run it as:\n  scripts/with-desktop %s\n",
                 argv[0]);
    return 2;
  }
  QCoreApplication qt(argc, argv);
  const std::string window = testWindowPath(argv[0]);
  if (!std::filesystem::exists(window)) {
    std::fprintf(stderr, "axRead: %s is missing (build the tarvo-test-window target)\n", window.c_str());
    return 2;
  }
  const pid_t pid = startWindow(window);
  if (pid < 0) {
    std::fprintf(stderr, "axRead: the test window did not start\n");
    return 1;
  }

  ax::AtspiAccessibility a11y;
  ax::ElementRef app;
  ax::ElementRef win;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!win && std::chrono::steady_clock::now() < deadline) {
    app = a11y.applicationElement(pid);
    if (app) win = app->element(ax::kFocusedWindow);
    if (!win) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!win) {
    std::fprintf(stderr, "axRead: the test window is not on the accessibility bus\n");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 1;
  }
  win->setMessagingTimeout(AXCapture::kMessagingTimeout);

  // One blocking call, for scale: the window's title read 200 times.
  {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) (void)win->attribute(ax::kTitle);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("one blocking call: %.3f ms\n", ms / 200);
  }

  FakeWorkspace workspace;
  AXCapture reader(a11y, workspace);
  // kRounds whole-window walks; prints their figures and answers the median time for 2,000
  // elements in milliseconds (a single lucky round says little on a shared machine).
  auto measure = [&](const char* label) {
    std::vector<double> times;
    double best = 1e9;
    std::int64_t visited = 0;
    std::int64_t texts = 0;
    std::uint64_t calls = 0;
    const double readerCpu0 = cpuOf(getpid());
    const double appCpu0 = cpuOf(pid);
    for (int round = 0; round < kRounds; ++round) {
      std::vector<std::string> lines;
      AXCapture::WalkCounters counters;
      const std::uint64_t before = a11y.callCount();
      const auto start = std::chrono::steady_clock::now();
      // One round is one read, as a capture is: answers are kept for its length only.
      const auto scope = a11y.beginRead();
      reader.walkSubtree(*win, 0, std::chrono::steady_clock::now() + std::chrono::seconds(60), lines,
                         counters);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      times.push_back(ms);
      if (ms < best) {
        best = ms;
        visited = counters.visited;
        texts = counters.text;
        calls = a11y.callCount() - before;
      }
      std::printf("%s round %d: %.1f ms, %lld elements, %lld texts\n", label, round + 1, ms,
                  static_cast<long long>(counters.visited), static_cast<long long>(counters.text));
    }
    const double readerCpu = (cpuOf(getpid()) - readerCpu0) / kRounds;
    const double appCpu = (cpuOf(pid) - appCpu0) / kRounds;
    std::printf("%s CPU per round: reader %.0f ms, application %.0f ms\n", label, readerCpu * 1000,
                appCpu * 1000);
    std::printf("%s elements per second: %.0f\n", label, visited / (best / 1000.0));
    std::printf("%s D-Bus calls per element: %.2f\n", label, visited ? double(calls) / double(visited) : 0.0);
    std::printf("%s texts read: %lld\n", label, static_cast<long long>(texts));
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("%s rounds: best %.1f ms, median %.1f ms, worst %.1f ms\n", label, best, median,
                times.back());
    // The goals are stated for 2,000 elements: scale the median round to that count.
    return visited ? median * 2000.0 / double(visited) : median;
  };
  const double quiet = measure("quiet");
  // One busy process per core this process may run on: eight on the eight-core machine the goal was
  // set on, and no more than a two-core machine's share of that load.
  const int busyWalk = testing::cores();
  double loaded = 0;
  {
    testing::BusyLoad load(busyWalk, 120);
    loaded = measure("loaded");
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);

  // The first press on a new GTK 4 window: from the press to the document, through the reader.
  // GTK 4 builds its accessible objects only as their parents' children are asked for, one level at
  // a time, so this press waits longest when the editor waits for a processor.
  struct Presses {
    std::vector<double> ms;
    int right = 0;
  };
  auto firstPresses = [&](const char* label) {
    Presses presses;
    for (int n = 0; n < kEditorWindows; ++n) {
      const char* scratch = std::getenv("TARVO_DESKTOP_DIR");
      const auto path = std::filesystem::path(scratch ? scratch : "/tmp") /
                        ("axread-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".txt");
      const std::string document = "Document " + std::to_string(n + 1) +
                                   " of the GTK 4 editor, long enough for the reader to take it as the "
                                   "window's text and not its header bar.";
      std::ofstream(path) << document;
      ax::AtspiAccessibility fresh;
      (void)fresh.start();
      testing::ChildProcess editor("gnome-text-editor", {"--standalone", path.string()});
      ax::ElementRef shown;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (editor.error().empty() && std::chrono::steady_clock::now() < until) {
        auto application = fresh.applicationElement(editor.pid());
        if (application && application->element(ax::kFocusedWindow)) {
          shown = application;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (!shown) {
        std::filesystem::remove(path);
        std::fprintf(stderr, "axRead: gnome-text-editor did not show a window (is it installed?)\n");
        break;
      }
      FakeWorkspace editorSpace;
      editorSpace.setFrontmost(RunningApplication{"org.gnome.TextEditor", "Text Editor", editor.pid()});
      AXCapture editorReader(fresh, editorSpace);
      // Pressed through the product's grab of its shortcut: the grab moves the keyboard focus, and
      // the application's focus events are what the reader starts from.
      ManualExecutor executor;
      hotkeys::X11GlobalHotkeys grab(executor);
      bool pressed = false;
      if (grab.bind("capture", hotkeys::Shortcut{"apostrophe", hotkeys::command}, [&] { pressed = true; }) !=
              hotkeys::GrabOutcome::grabbed ||
          std::system("xdotool keydown super+apostrophe keyup apostrophe keyup super") != 0 ||
          !executor.drainUntil([&] { return pressed; }, 5)) {
        std::fprintf(stderr, "axRead: the shortcut press did not arrive\n");
        std::filesystem::remove(path);
        break;
      }
      const std::uint64_t before = fresh.callCount();
      const auto start = std::chrono::steady_clock::now();
      auto result = editorReader.capture(Seconds(0.7));
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      const std::uint64_t calls = fresh.callCount() - before;
      const bool ok = result && result->text && result->text->find(document) != std::string::npos;
      presses.right += ok ? 1 : 0;
      presses.ms.push_back(ms);
      std::printf("%s first press %d: %.1f ms, %llu D-Bus calls for %lld elements, %s\n", label, n + 1, ms,
                  static_cast<unsigned long long>(calls),
                  static_cast<long long>(AXCapture::lastWalkCounters().visited),
                  ok ? "document" : "NOT the document");
      std::filesystem::remove(path);
    }
    return presses;
  };
  const Presses quietPresses = firstPresses("gtk4");
  // A user's machine is often busy: twice as many busy processes as this process may run on, for
  // the whole of each window's life, a load that scales with the machine.
  const int busyPresses = 2 * testing::cores();
  Presses loadedPresses;
  if (!quietPresses.ms.empty()) {
    testing::BusyLoad load(busyPresses, 600);
    loadedPresses = firstPresses("gtk4 loaded");
  }

  std::printf("axRead: %.0f ms for 2000 elements on a quiet machine, median of %d (goal <= 300 ms)\n", quiet,
              kRounds);
  std::printf("axRead: %.0f ms for 2000 elements under %d busy processes, median of %d (goal <= 700 ms)\n",
              loaded, busyWalk, kRounds);
  auto printPresses = [](const std::string& where, Presses presses) {
    if (presses.ms.empty()) return;
    std::sort(presses.ms.begin(), presses.ms.end());
    std::printf(
        "axRead: gtk4 first press to the document %s: median %.0f ms, worst %.0f ms, %d of %zu right "
        "(goal: all right within the 700 ms budget)\n",
        where.c_str(), presses.ms[presses.ms.size() / 2], presses.ms.back(), presses.right,
        presses.ms.size());
  };
  printPresses("on a quiet machine", quietPresses);
  printPresses("under " + std::to_string(busyPresses) + " busy processes (twice the cores)", loadedPresses);
  return 0;
}
