// Start-up time and resident memory of the running tarvo-ai beside Debian's copyq clipboard
// manager, both started the same way on the headless desktop.
//
// "Ready" is the moment the program asks the system tray to dock its icon. The benchmark is the
// tray itself: it owns the X11 _NET_SYSTEM_TRAY selection before either program starts, so both
// see a tray at once and the dock request arrives at the benchmark with no polling in between.
// A top-level window of the process (xdotool search --pid) also counts, for a program that shows
// a window instead of an icon.
//
// Memory is VmRSS of the started process after a hundred uses: capture presses for tarvo-ai
// (each waited for in timings.csv), clipboard changes made with xclip for copyq (each waited for
// in copyq's history).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "support/testing/CommandOutput.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kUses = 100;

std::string run(const std::string& command) {
  return tarvo::testing::anyCommandOutput(command);
}

// The condition is asked once more after the deadline, so one that came true during the last sleep
// still counts. Time spent inside done() is not cut short, so a slow command in it can stretch the
// wait.
template <class F>
bool waitUntil(F done, double seconds, int pollMs = 20) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
  return done();
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A program in its own process group, stdout and stderr into a file; stopped (TERM, then KILL)
// with everything it started.
class Child {
 public:
  // The strings are copied because execvp takes writable char pointers. The log is truncated on
  // each start, so a search of it finds only what this start printed.
  Child(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<std::string> argv = args;
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      // With its own group, the kill(-pid_) in stop() reaches the helpers the program starts and
      // not the benchmark itself.
      setpgid(0, 0);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      execvp(cargv[0], cargv.data());
      _exit(127);
    }
    if (fd >= 0) close(fd);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(); }

  pid_t pid() const { return pid_; }
  // waitpid answers 0 while the child runs. The call that sees it end also reaps it, and later
  // calls answer -1, so both read as not alive.
  bool alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  void stop() {
    // Guards the signals below as well as a second stop(): with pid_ at -1 after a failed fork,
    // kill(pid_) would signal every process the user may signal.
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    // The group exists only once the child has run setpgid, so the child is also signalled by its
    // own pid.
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (Clock::now() >= deadline) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Whatever the group left behind (a helper that outlived its parent).
    kill(-pid_, SIGKILL);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The colon is part of the match, so a field cannot match a longer name. From "VmRSS:   51200 kB"
// strtol skips the blanks, stops at the unit and gives 51200, which rssMiB turns into 50.0. A
// process that has gone has no such line to read, which gives nullopt here and 0 MiB there.
std::optional<long> statusKiB(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(field + ":")) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  return std::nullopt;
}

double rssMiB(pid_t pid) {
  return static_cast<double>(statusKiB(pid, "VmRSS").value_or(0)) / 1024.0;
}

// Descendants of pid (helpers a program runs beside itself), found through /proc/*/stat.
std::vector<pid_t> descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = slurp(entry.path() / "stat");
    // The command name stands in parentheses and may itself hold blanks or parentheses, so the
    // fields are taken from after the last one: in "42 (a) b) S 7" the rest begins at "S 7". A
    // process that ended meanwhile reads as empty and is skipped.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) continue;
    std::istringstream rest(stat.substr(nameEnd + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parents.emplace_back(std::stoi(name), ppid);
  }
  // The list is its own queue: children found for one entry are appended and visited in turn,
  // which reaches grandchildren too. It is walked by index because push_back may move the
  // elements. The root only starts the search and is erased at the end.
  std::vector<pid_t> found{root};
  for (std::size_t i = 0; i < found.size(); ++i)
    for (const auto& [pid, ppid] : parents)
      if (ppid == found[i]) found.push_back(pid);
  found.erase(found.begin());
  return found;
}

// The system tray: owns _NET_SYSTEM_TRAY_S<screen>, records dock requests and embeds the icons.
class Tray {
 public:
  Tray() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    // Xlib's default handler would end the benchmark on such an error. The handler is set for the
    // whole process, so it covers the connection in releaseClipboard() too.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // icons vanish under us
    const int screen = DefaultScreen(display_);
    const Window root = RootWindow(display_, screen);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // This window is never mapped, so the icons placed in it do not become viewable on the screen.
    window_ = XCreateWindow(display_, root, -100, -100, 64, 32, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect, &attributes);
    opcode_ = XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False);
    xembed_ = XInternAtom(display_, "_XEMBED", False);
    netWmPid_ = XInternAtom(display_, "_NET_WM_PID", False);
    const Atom selection =
        XInternAtom(display_, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
    long orientation = 0;
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_SYSTEM_TRAY_ORIENTATION", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&orientation), 1);
    long visual = static_cast<long>(XVisualIDFromVisual(DefaultVisual(display_, screen)));
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_SYSTEM_TRAY_VISUAL", False), XA_VISUALID,
                    32, PropModeReplace, reinterpret_cast<unsigned char*>(&visual), 1);
    // The properties are in place before the selection is taken, so a program that finds the tray
    // can read them at once. Asking for the owner afterwards confirms the claim; without it
    // ready() stays false and no thread starts.
    XSetSelectionOwner(display_, selection, window_, CurrentTime);
    if (XGetSelectionOwner(display_, selection) != window_) return;
    XClientMessageEvent manager{};
    manager.type = ClientMessage;
    manager.window = root;
    manager.message_type = XInternAtom(display_, "MANAGER", False);
    manager.format = 32;
    manager.data.l[0] = CurrentTime;
    manager.data.l[1] = static_cast<long>(selection);
    manager.data.l[2] = static_cast<long>(window_);
    XSendEvent(display_, root, False, StructureNotifyMask, reinterpret_cast<XEvent*>(&manager));
    XFlush(display_);
    owned_ = true;
    // From here until the destructor has joined the thread, only loop() and dock() may use
    // display_. Other threads read the results through the atomics.
    thread_ = std::thread([this] { loop(); });
  }
  ~Tray() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_) XCloseDisplay(display_);
  }
  bool ready() const { return owned_; }

  // Forget earlier docks; the next one is measured.
  void reset() {
    // dockTicks_ keeps its old value; dockTime() has a meaning only once docks() is above 0 again.
    docks_ = 0;
    dockPid_ = 0;
  }
  int docks() const { return docks_; }
  long dockPid() const { return dockPid_; }
  Clock::time_point dockTime() const { return Clock::time_point(Clock::duration(dockTicks_.load())); }

 private:
  void loop() {
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    while (!stop_) {
      // Xlib may already have read events from the socket into its own queue, where poll() would
      // not see them, so the queue is emptied before each poll. The 50 ms limit lets the loop
      // notice stop_.
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == ClientMessage && event.xclient.message_type == opcode_ &&
            event.xclient.data.l[1] == 0)
          dock(static_cast<Window>(event.xclient.data.l[2]));
      }
      poll(&fd, 1, 50);
    }
  }

  void dock(Window icon) {
    // Taken before the round trips below, so embedding the icon adds nothing to the start time.
    const auto now = Clock::now();
    long pid = 0;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, icon, netWmPid_, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
      if (count == 1) pid = *reinterpret_cast<long*>(data);
      XFree(data);
    }
    XReparentWindow(display_, icon, window_, 0, 0);
    XMapRaised(display_, icon);
    XClientMessageEvent notify{};
    notify.type = ClientMessage;
    notify.window = icon;
    notify.message_type = xembed_;
    notify.format = 32;
    notify.data.l[0] = CurrentTime;
    notify.data.l[1] = 0;  // XEMBED_EMBEDDED_NOTIFY
    notify.data.l[3] = static_cast<long>(window_);
    XSendEvent(display_, icon, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
    XFlush(display_);
    // Only the first dock after reset() is kept. The time and pid are stored before docks_ is
    // raised, so a reader that sees docks() above 0 also sees the values that belong to it.
    if (docks_ == 0) {
      dockTicks_ = now.time_since_epoch().count();
      dockPid_ = pid;
    }
    ++docks_;
  }

  Display* display_ = nullptr;
  Window window_ = 0;
  Atom opcode_ = 0, xembed_ = 0, netWmPid_ = 0;
  bool owned_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> docks_{0};
  std::atomic<long> dockPid_{0};
  std::atomic<Clock::rep> dockTicks_{0};
  std::thread thread_;
};

constexpr int kStarts = 5;  // the start time is the median of these; the last start is kept running

// Filled in steps: measureStart, takeMedian, then settleAndMeasure. startMs holds the kept start's
// time until the median replaces it, and an empty readyBy tells main() that the kept start never
// got ready or was never made.
struct Figures {
  bool ok = false;
  double startMs = 0;
  std::vector<double> starts;
  std::string readyBy;
  double rssReadyMiB = 0;
  double rssAfterMiB = 0;
  double helpersMiB = 0;
  int uses = 0;
};

// Start to ready: the first dock request from the process, or its first top-level window.
bool measureStart(Tray& tray, Child& child, Clock::time_point start, Figures& figures) {
  auto last = Clock::now();
  const bool ready = waitUntil(
      [&] {
        // An icon without _NET_WM_PID reports pid 0 and is taken as this child's; one from another
        // process does not count.
        if (tray.docks() > 0 && (tray.dockPid() == 0 || tray.dockPid() == child.pid())) {
          figures.startMs = std::chrono::duration<double, std::milli>(tray.dockTime() - start).count();
          figures.readyBy = "tray icon";
          return true;
        }
        if (!child.alive()) return false;
        // xdotool runs as a new process each time, so it is asked at most every 100 ms. A window's
        // time therefore includes the wait for the next look, unlike the tray's, which is the
        // recorded arrival.
        if (msSince(last) >= 100) {
          last = Clock::now();
          if (!run("xdotool search --onlyvisible --pid " + std::to_string(child.pid()) + " 2>/dev/null")
                   .empty()) {
            figures.startMs = msSince(start);
            figures.readyBy = "window";
            return true;
          }
        }
        return false;
      },
      30, 2);
  if (ready) figures.rssReadyMiB = rssMiB(child.pid());
  return ready;
}

// The starts before the kept one: each started, timed to ready and stopped.
bool earlierStarts(Tray& tray, const std::vector<std::string>& argv, const fs::path& log, Figures& figures) {
  for (int i = 1; i < kStarts; ++i) {
    tray.reset();
    const auto start = Clock::now();
    Child child(argv, log);
    Figures one;
    if (!measureStart(tray, child, start, one)) {
      std::cerr << "appStartup: " << argv[0] << " showed no tray icon or window within 30 s\n" << slurp(log);
      return false;
    }
    figures.starts.push_back(one.startMs);
    // The program still runs during this pause. Its destructor stops it at the end of the
    // iteration, before the next reset().
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return true;
}

void takeMedian(Figures& figures) {
  figures.starts.push_back(figures.startMs);
  std::vector<double> sorted = figures.starts;
  std::sort(sorted.begin(), sorted.end());
  // With starts of 410, 395, 402, 520 and 400 ms the sorted list has 402 at index 2.
  // figures.starts itself keeps the order of the runs for print().
  figures.startMs = sorted[sorted.size() / 2];
}

void settleAndMeasure(Child& child, Figures& figures) {
  std::this_thread::sleep_for(std::chrono::seconds(1));
  figures.rssAfterMiB = rssMiB(child.pid());
  // VmRSS counts shared pages in each process that maps them, so this sum may count the same
  // memory more than once.
  for (pid_t helper : descendants(child.pid())) figures.helpersMiB += rssMiB(helper);
}

// A file not there yet counts as 0 rows, so the first press is waited for like the others.
std::size_t timingRows(const fs::path& log) {
  std::ifstream in(log);
  std::string line;
  std::size_t rows = 0;
  while (std::getline(in, line))
    if (!line.empty() && !line.starts_with("ts,")) ++rows;
  return rows;
}

// Deletes Library under home first, so HOME must be a directory whose Library may be lost. window
// is declared before app and so outlives it: the presses have their target until the app has
// stopped.
Figures measureTarvo(Tray& tray, const fs::path& build, const fs::path& scratch, const fs::path& home) {
  Figures figures;
  std::error_code ec;
  fs::remove_all(home / "Library", ec);
  fs::create_directories(home / "Library/Preferences");
  fs::permissions(home / "Library", fs::perms::owner_all);
  fs::permissions(home / "Library/Preferences", fs::perms::owner_all);
  std::ofstream(home / "Library/Preferences/com.tarvoai.mac.json") << R"({"onboardingComplete": true})";

  const fs::path notes = scratch / "notes.txt";
  std::ofstream(notes) << "Bench notes. The launch moves to the second week of May because the supplier "
                          "needs two more weeks for the casing; support needs the new guide by April.\n";
  Child window(
      {(build / "bin/tarvo-test-window").string(), "--title", "Bench Notes", "--text", notes.string()},
      scratch / "window.log");
  if (!waitUntil([&] { return slurp(scratch / "window.log").find("ready") != std::string::npos; }, 20)) {
    std::cerr << "appStartup: the test window did not appear\n";
    return figures;
  }

  const fs::path appLog = scratch / "tarvo-ai.log";
  if (!earlierStarts(tray, {(build / "bin/tarvo-ai").string()}, appLog, figures)) return figures;
  tray.reset();
  const auto start = Clock::now();
  Child app({(build / "bin/tarvo-ai").string()}, appLog);
  if (!measureStart(tray, app, start, figures)) {
    std::cerr << "appStartup: tarvo-ai showed no tray icon or window within 30 s\n" << slurp(appLog);
    return figures;
  }
  takeMedian(figures);
  // The shortcuts are grabbed during launch, right after this line.
  if (!waitUntil([&] { return slurp(appLog).find("tarvo-ai: running") != std::string::npos; }, 30)) {
    std::cerr << "appStartup: tarvo-ai did not finish launching\n" << slurp(appLog);
    return figures;
  }
  // A press that comes before the grab writes no row, and the loop below would give up on it after
  // 20 s.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  const fs::path timings = home / "Library/Logs/Tarvo/timings.csv";
  run("xdotool search --name 'Bench Notes' windowactivate --sync >/dev/null 2>&1");
  for (int i = 0; i < kUses; ++i) {
    // Counted before the key goes out, so a row written at once is still seen as new.
    const std::size_t before = timingRows(timings);
    run("xdotool key --clearmodifiers super+apostrophe >/dev/null 2>&1");
    if (!waitUntil([&] { return timingRows(timings) > before; }, 20, 5)) {
      std::cerr << "appStartup: press " << i + 1 << " wrote no timings row within 20 s\n";
      // uses stays at the number of presses done, which makes main() return 1; the memory is still
      // measured.
      break;
    }
    figures.uses = i + 1;
  }
  {
    std::ifstream in(timings);
    std::string line, last;
    while (std::getline(in, line))
      if (!line.empty()) last = line;
    std::printf("tarvo-ai  last timings row: %s\n", last.c_str());
  }
  settleAndMeasure(app, figures);
  figures.ok = app.alive();
  if (!figures.ok) std::cerr << "appStartup: tarvo-ai ended early\n" << slurp(appLog);
  return figures;
}

// xclip serves the last change until another program owns the clipboard: take it, and it ends.
void releaseClipboard() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), window, CurrentTime);
  // The server must have handled the claim before the connection closes; closing then destroys the
  // window and leaves the clipboard without an owner.
  XSync(display, False);
  XCloseDisplay(display);
}

Figures measureCopyq(Tray& tray, const fs::path& scratch) {
  Figures figures;
  const fs::path log = scratch / "copyq.log";
  if (!earlierStarts(tray, {"copyq"}, log, figures)) return figures;
  tray.reset();
  const auto start = Clock::now();
  Child copyq({"copyq"}, log);
  if (!measureStart(tray, copyq, start, figures)) {
    std::cerr << "appStartup: copyq showed no tray icon or window within 30 s\n" << slurp(log);
    return figures;
  }
  takeMedian(figures);
  // Its clipboard monitor starts beside the server a moment after the icon and takes what the
  // clipboard holds then as already seen: a change not taken within a second is made again with
  // other text.
  for (int i = 0; i < kUses; ++i) {
    int attempt = 0;
    std::string text;
    auto published = Clock::now();
    // A retry changes the number after the dot, as from 3.0 to 3.1, and resets text and published,
    // so the check below waits for the latest text only. The text stands in single quotes for the
    // shell and must hold none itself.
    const auto publish = [&] {
      std::ostringstream change;
      change << "clipboard change " << i << '.' << attempt
             << ": the launch moves to the second week of May because the supplier needs two more weeks "
                "for the casing";
      text = change.str();
      ++attempt;
      published = Clock::now();
      run("printf '%s' '" + text + "' | xclip -selection clipboard -i >/dev/null 2>&1");
    };
    publish();
    const bool taken = waitUntil(
        [&] {
          if (run("copyq read 0 2>/dev/null") == text) return true;
          if (msSince(published) >= 1000) publish();
          return false;
        },
        10, 20);
    if (!taken) {
      std::cerr << "appStartup: copyq did not take clipboard change " << i + 1 << " within 10 s\n";
      break;
    }
    figures.uses = i + 1;
  }
  settleAndMeasure(copyq, figures);
  figures.ok = copyq.alive();
  if (!figures.ok) std::cerr << "appStartup: copyq ended early\n" << slurp(log);
  // xclip was started through run() and not by a Child, so no stop() reaches it.
  releaseClipboard();
  return figures;
}

void print(const std::string& name, const Figures& f, const std::string& use) {
  std::printf("%-9s start-to-ready median %.0f ms of", name.c_str(), f.startMs);
  for (double ms : f.starts) std::printf(" %.0f", ms);
  std::printf(" (%s), RSS at ready %.1f MiB, after %d %s %.1f MiB", f.readyBy.c_str(), f.rssReadyMiB, f.uses,
              use.c_str(), f.rssAfterMiB);
  if (f.helpersMiB > 0) std::printf(" (+%.1f MiB in helper processes)", f.helpersMiB);
  std::printf("\n");
}

}  // namespace

int main() {
  const char* buildDir = std::getenv("TARVO_BUILD_DIR");
  const char* scratchDir = std::getenv("TARVO_DESKTOP_DIR");
  const char* homeDir = std::getenv("HOME");
  if (!buildDir || !scratchDir || !homeDir || !std::getenv("DISPLAY")) {
    std::cerr << "appStartup: run inside scripts/with-desktop with TARVO_BUILD_DIR set\n";
    return 2;
  }
  const fs::path build(buildDir), scratch(scratchDir), home(homeDir);
  if (!fs::exists(build / "bin/tarvo-ai") || !fs::exists(build / "bin/tarvo-test-window")) {
    std::cerr << "appStartup: build tarvo-ai and tarvo-test-window in " << build << " first\n";
    return 2;
  }
  if (run("command -v copyq").empty()) {
    std::cerr << "appStartup: copyq is not installed (run scripts/setup)\n";
    return 2;
  }
  Tray tray;
  if (!tray.ready()) {
    std::cerr << "appStartup: could not become the system tray\n";
    return 1;
  }

  const Figures tarvo = measureTarvo(tray, build, scratch, home);
  const Figures copyq = measureCopyq(tray, scratch);
  if (tarvo.readyBy.empty() || copyq.readyBy.empty()) return 1;
  print("tarvo-ai", tarvo, "capture presses");
  print("copyq", copyq, "clipboard changes");
  std::printf(
      "appStartup: start %.0f ms vs copyq %.0f ms, RSS %.1f MiB vs copyq %.1f MiB "
      "(goal: start and RSS no larger than copyq)\n",
      tarvo.startMs, copyq.startMs, tarvo.rssAfterMiB, copyq.rssAfterMiB);
  // Only a full run on both sides gives 0; missing the printed goal does not change the exit code,
  // and 2 means the setup was incomplete.
  return tarvo.ok && copyq.ok && tarvo.uses == kUses && copyq.uses == kUses ? 0 : 1;
}
