// The screenshot reader's work against a real X server: frontmost application, window list,
// the window's pixels at the capture size and the JPEG, for a 1200x800 window of this process,
// without and with a compositing manager. Needs the headless desktop:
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
#include <cstring>
#include <thread>
#include <vector>

#include "capture/ScreenshotCapture.h"
#include "platform/executor/linux/QtMainExecutor.h"
#include "platform/screen/linux/X11Screen.h"
#include "platform/workspace/linux/X11Workspace.h"

using namespace tarvo;

namespace {

constexpr int kRounds = 20;
constexpr double kGoalMs = 500;  // the reader's whole budget per capture

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  auto* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

xcb_window_t showWindow(xcb_connection_t* c) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t values[] = {0x3366cc};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 20, 20, 1200, 800, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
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
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    execlp("xcompmgr", "xcompmgr", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

double medianMs(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Median wall time of one capture's screen work; -1 when a capture failed.
double measure(const ScreenServices& services, Workspace& workspace) {
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto app = workspace.frontmostApplication();
    const int pid = app && app->pid == getpid() ? app->pid : getpid();
    auto shot =
        ScreenshotCapture::captureWindow(services, pid, false, ScreenshotCapture::kCaptureLongestSide);
    if (!shot.picture) return -1;
    auto jpeg = services.screen->encodeJPEG(*shot.picture, ScreenshotCapture::kJPEGQuality);
    if (!jpeg) return -1;
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return medianMs(times);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QtMainExecutor executor;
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
  for (int i = 0; i < 500 && !listed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  const double plain = measure(services, *workspace);
  const pid_t compositor = startCompositor();
  for (int i = 0; i < 500 && !screen->compositorRunning(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const double composited = screen->compositorRunning() ? measure(services, *workspace) : -1;
  kill(compositor, SIGTERM);
  waitpid(compositor, nullptr, 0);
  xcb_disconnect(c);

  if (plain < 0 || composited < 0) {
    std::fprintf(stderr, "bench_screenshotRead: a capture failed (plain %.1f, composited %.1f)\n", plain,
                 composited);
    return 1;
  }
  std::printf("screenshotRead plain: %.1f ms median of %d (1200x800 window, JPEG 0.8)\n", plain, kRounds);
  std::printf("screenshotRead composited: %.1f ms median of %d\n", composited, kRounds);
  std::printf("screenshotRead: %.1f ms (goal <= %.0f ms)\n", std::max(plain, composited), kGoalMs);
  return 0;
}
