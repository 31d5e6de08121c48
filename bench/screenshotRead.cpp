// The screenshot reader's work against a real X server: frontmost application, window list,
// the window's pixels at the capture size and the JPEG, for a 1200x800 window of this process,
// without and with a compositing manager, on a quiet machine and with twice the cores kept busy;
// each step timed on its own, and the pixels through shared memory beside the plain request.
// Needs the headless desktop:
//   scripts/with-desktop build-bench/bench/bench_screenshotRead
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../tests/integration/ax/ChildProcess.h"
#include "capture/ScreenshotCapture.h"
#include "platform/executor/linux/QtMainExecutor.h"
#include "platform/screen/linux/X11Screen.h"
#include "platform/workspace/linux/X11Workspace.h"

using namespace tarvo;

namespace {

constexpr int kRounds = 20;
constexpr double kGoalMs = 500;  // the reader's whole budget per capture

// Asks the server for the atom and waits for the reply, so each call costs a round trip. The 0
// lets the server create a name it does not know yet. Without a reply the result is XCB_ATOM_NONE;
// the reply is malloc memory that the caller frees, and freeing null does nothing.
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  auto* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// Queues the create, property and map requests and flushes them without waiting for the server to
// show anything. A returned id therefore does not mean that the window is listed yet, which is why
// main polls the window list after calling this.
xcb_window_t showWindow(xcb_connection_t* c) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t values[] = {0x3366cc};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 20, 20, 1200, 800, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
  // A property of format 32 is read as 32-bit items, so the id is held in exactly that width. It
  // is set before the window is mapped, so whoever sees the window appear can already read its
  // owner.
  const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, intern(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                      &pid);
  xcb_map_window(c, window);
  xcb_flush(c);
  return window;
}

pid_t startCompositor() {
  const pid_t pid = fork();
  if (pid == 0) {
    // The compositor gets SIGTERM when its parent ends, so a run that breaks off early does not
    // leave it on the display.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    execlp("xcompmgr", "xcompmgr", static_cast<char*>(nullptr));
    // Reached only when xcompmgr could not be started. _exit skips the exit handlers and the stdio
    // buffers copied from the parent, which would otherwise run or be written twice.
    _exit(127);
  }
  return pid;
}

// Works on its own copy, so the caller's samples keep their order. For an even count it takes the
// upper of the two middle values: 20 samples give index 10, the eleventh smallest. No samples give
// 0, not the -1 that marks a failure.
double medianMs(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A default Times stands for no figure; main tells a failed series by a median below 0.
struct Times {
  double median = -1;
  double longest = -1;
};

// Median and longest wall time of one capture's screen work; -1 when a capture failed.
Times measure(const ScreenServices& services, Workspace& workspace) {
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto app = workspace.frontmostApplication();
    // Both branches give this process's id, so the bench's own window is captured even when
    // another application is in front. The question itself still counts in the time.
    const int pid = app && app->pid == getpid() ? app->pid : getpid();
    auto shot =
        ScreenshotCapture::captureWindow(services, pid, false, ScreenshotCapture::kCaptureLongestSide);
    // One failed round drops the whole series, earlier samples included, so a median is never
    // taken over fewer than kRounds rounds.
    if (!shot.picture) return {};
    auto jpeg = services.screen->encodeJPEG(*shot.picture, ScreenshotCapture::kJPEGQuality);
    if (!jpeg) return {};
    times.push_back(msSince(start));
  }
  return {medianMs(times), *std::max_element(times.begin(), times.end())};
}

// Median and longest time of listing the windows; -1 when the list could not be had or held fewer
// than `atLeast`.
Times windowList(screen::X11Screen& screen, std::size_t atLeast) {
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto windows = screen.onScreenWindows();
    times.push_back(msSince(start));
    // A shorter list would be cheaper to fetch and flatter the figure, so it voids the series. The
    // time was already taken above, which keeps this check out of it.
    if (!windows || windows->size() < atLeast) return {};
  }
  return {medianMs(times), *std::max_element(times.begin(), times.end())};
}

// Medians and longest of each step of a capture of `window`, printed; false when a step failed.
// With `ownThread` the picture and its JPEG are made on a new thread each time, as a press makes them.
bool steps(const char* label, screen::X11Screen& screen, std::uint64_t window, bool ownThread = false) {
  std::vector<double> list, pixels, conversion, jpeg;
  for (int i = 0; i < kRounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto windows = screen.onScreenWindows();
    (void)screen.activeWindow();
    // The list figure covers both questions, the windows and the active window.
    list.push_back(msSince(start));
    if (!windows) return false;
    // The window is looked up afresh each round, because the picture is made from the list entry
    // and its current frame, not from the id alone.
    auto it = std::find_if(windows->begin(), windows->end(), [&](const auto& w) { return w.id == window; });
    if (it == windows->end()) return false;
    const auto size = ScreenshotCapture::sizing(it->frame.width, it->frame.height, 1,
                                                ScreenshotCapture::kCaptureLongestSide);
    bool made = false;
    // Uses the round's locals by reference, also from another thread; that holds because the
    // thread is joined before the round ends. If the image fails, it returns early with `made`
    // still false, and the round is given up below.
    auto picture = [&] {
      screen::PictureTimes times;
      auto image = screen.windowImage(*it, size.width, size.height, &times);
      if (!image) return;
      pixels.push_back(times.pixelsMs);
      conversion.push_back(times.conversionMs);
      const auto encoding = std::chrono::steady_clock::now();
      made = screen.encodeJPEG(*image, ScreenshotCapture::kJPEGQuality).has_value();
      jpeg.push_back(msSince(encoding));
    };
    if (ownThread) {
      // Starting and joining the thread falls outside the printed figures: the pixel and
      // conversion times come from the screen itself and the JPEG time is taken inside the lambda.
      std::thread(picture).join();
    } else {
      picture();
    }
    if (!made) return false;
  }
  // Needs a non-empty vector. Each round that did not return early added one sample to all four,
  // so that holds here.
  auto longest = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  std::printf(
      "screenshotRead %s: window list %.1f ms, pixels %.1f ms, conversion to the capture size %.1f ms, JPEG "
      "%.1f ms (medians; longest %.1f, %.1f, %.1f, %.1f ms)\n",
      label, medianMs(list), medianMs(pixels), medianMs(conversion), medianMs(jpeg), longest(list),
      longest(pixels), longest(conversion), longest(jpeg));
  return true;
}

// This process's resident memory in KiB, as /proc/self/status names its parts.
long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // Matches the field only at the start of the line, so `field` must include its colon. atol
    // skips the blanks and stops at the unit: "VmRSS:   5120 kB" gives 5120.
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QtMainExecutor executor;
  // The bench's windows belong to this connection, so it stays open until the last measurement is
  // done.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "bench_screenshotRead: no X server (run inside scripts/with-desktop)\n");
    return 1;
  }
  const xcb_window_t window = showWindow(c);
  auto screen = std::make_shared<screen::X11Screen>();
  auto workspace = std::make_shared<X11Workspace>(executor);
  ScreenServices services{screen, nullptr, workspace};

  auto listed = [&] {
    auto windows = screen->onScreenWindows();
    return windows &&
           std::any_of(windows->begin(), windows->end(), [&](const auto& w) { return w.id == window; });
  };
  // Up to 500 waits of 10 ms, about 5 s besides the listings themselves. If the window never
  // shows, the run goes on and the failed steps are reported at the end.
  for (int i = 0; i < 500 && !listed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // Quiet, then with twice the cores busy: each without and with a compositing manager.
  const int busy = 2 * testing::cores();
  // A second reader held to the plain request, so the same composited window can be timed over
  // both ways of fetching pixels.
  screen::X11Screen plainRequest(screen::X11PixelTransfer::Mode::plain);
  struct Figures {
    Times plain;
    Times composited;
  };
  // One full pass under one load. The plain figures come first, as they need a display without a
  // compositor, and the compositor is gone again before the pass returns.
  auto run = [&](const char* label) {
    Figures f;
    f.plain = measure(services, *workspace);
    const bool stepped =
        steps((std::string(label) + ", plain").c_str(), *screen, window) &&
        steps((std::string(label) + ", plain, each picture on a new thread").c_str(), *screen, window, true);
    const pid_t compositor = startCompositor();
    for (int i = 0; i < 500 && !screen->compositorRunning(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // If no compositor came up within the wait, the composited figures stay at -1 and main ends
    // with a failure.
    if (screen->compositorRunning()) {
      f.composited = measure(services, *workspace);
      (void)steps((std::string(label) + ", composited").c_str(), *screen, window);
      (void)steps((std::string(label) + ", composited, pixels through the socket").c_str(), plainRequest,
                  window);
    }
    kill(compositor, SIGTERM);
    // Reaps the child, so it does not stay behind as a zombie. The loop below then waits until the
    // reader no longer sees a compositor, or the next pass would take its plain figures under the
    // old one.
    waitpid(compositor, nullptr, 0);
    for (int i = 0; i < 500 && screen->compositorRunning(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A failed step voids the plain figure too, so main's one check on the medians also catches
    // it.
    if (!stepped) f.plain = {};
    return f;
  };
  // Must be read before the first picture, since it is the base that the memory after all pictures
  // is compared with.
  const long residentBefore = statusKiB("VmRSS:");
  const Figures quiet = run("quiet");
  Figures loaded;
  {
    // The block bounds the life of the load, so nothing measured after it shares the machine with
    // this object.
    testing::BusyLoad load(busy, 120);
    loaded = run("busy");
  }

  // The window list's cost grows with the windows open, as on a desktop in use.
  constexpr int kOthers = 30;
  for (int i = 0; i < kOthers; ++i) (void)showWindow(c);
  // The 30 windows opened here and the one under capture, 31 in all.
  const std::size_t open = kOthers + 1;
  // A list that could not be had counts as empty, so the wait goes on instead of ending early.
  for (int i = 0;
       i < 500 && screen->onScreenWindows().value_or(std::vector<screen::WindowInfo>{}).size() < open; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const Times listQuiet = windowList(*screen, open);
  Times listBusy;
  {
    testing::BusyLoad load(busy, 120);
    listBusy = windowList(*screen, open);
  }
  // Closing the connection makes the server destroy the windows it created, so this must come
  // after both list measurements.
  xcb_disconnect(c);
  if (listQuiet.median < 0 || listBusy.median < 0) {
    std::fprintf(stderr, "bench_screenshotRead: the window list did not show the %zu windows\n", open);
    return 1;
  }
  std::printf(
      "screenshotRead window list of %zu windows: quiet median %.1f ms, longest %.1f ms; %d busy "
      "processes median %.1f ms, longest %.1f ms\n",
      open, listQuiet.median, listQuiet.longest, busy, listBusy.median, listBusy.longest);

  // One missing figure out of the four ends the run with status 1, before any summary that would
  // print -1 as a time.
  if (quiet.plain.median < 0 || quiet.composited.median < 0 || loaded.plain.median < 0 ||
      loaded.composited.median < 0) {
    std::fprintf(stderr, "bench_screenshotRead: a capture failed\n");
    return 1;
  }
  std::printf("screenshotRead: pixels through %s\n", screen->sharedMemory() ? "shared memory" : "the socket");
  std::printf(
      "screenshotRead: after the pictures this process holds %.1f MiB resident (%.1f MiB before the "
      "first), %.1f MiB of it shared memory; the segment kept for the next picture is %.1f MiB\n",
      statusKiB("VmRSS:") / 1024.0, residentBefore / 1024.0, statusKiB("RssShmem:") / 1024.0,
      static_cast<double>(screen->keptPixelBytes()) / (1024 * 1024));
  const std::string quietLabel = "(1200x800 window, JPEG 0.8)";
  const std::string busyLabel = std::to_string(busy) + " busy processes (twice the cores)";
  for (const auto& [name, label, t] :
       {std::tuple{"plain", quietLabel, quiet.plain}, std::tuple{"composited", quietLabel, quiet.composited},
        std::tuple{"plain", busyLabel, loaded.plain},
        std::tuple{"composited", busyLabel, loaded.composited}}) {
    std::printf("screenshotRead %s, %s: %.1f ms median of %d, longest %.1f ms\n", name, label.c_str(),
                t.median, kRounds, t.longest);
  }
  // The headline takes the slower of the two medians for each load: 40 ms plain and 55 ms
  // composited would print 55. The goal is only printed beside it; a slower run still exits with
  // 0.
  std::printf("screenshotRead: %.1f ms quiet, %.1f ms with twice the cores busy (medians; goal <= %.0f ms)\n",
              std::max(quiet.plain.median, quiet.composited.median),
              std::max(loaded.plain.median, loaded.composited.median), kGoalMs);
  return 0;
}
