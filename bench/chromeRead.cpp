// The Chrome reader's whole round trip through the DevTools runner against a real Chromium whose
// window is in front, as a press meets it: the front window, tab list, tab choice, the page script
// over the WebSocket, and the reply parsed into a capture, for a small page, a long article page
// and the same article built of shadow roots. Runs on the headless desktop:
//   scripts/with-desktop build-bench/bench/bench_chromeRead
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/ChromeCapture.h"
#include "platform/chrome/linux/DevToolsScriptRunner.h"
#include "platform/chrome/linux/DevToolsWire.h"
#include "platform/workspace/FakeWorkspace.h"
#include "support/testing/LoopbackPort.h"
#include "support/testing/TempDir.h"

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 30;
constexpr double kGoalMs = 1000;  // the reader's budget per capture

std::uint16_t freePort() {
  return tarvo::testing::unusedLoopbackPort();
}

// A windowed Chromium showing `url` (a headless one has no window for the reader to tie a tab to).
pid_t startChromium(const std::filesystem::path& dir, const std::string& profile, std::uint16_t port,
                    const std::string& url) {
  std::fflush(stdout);  // the child must not print our buffered lines again
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    setsid();
    setenv("HOME", dir.c_str(), 1);  // Chromium's crash folders stay out of the real home
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    const std::string portArg = "--remote-debugging-port=" + std::to_string(port);
    const std::string profileArg = "--user-data-dir=" + (dir / profile).string();
    execlp("chromium", "chromium", "--password-store=basic", "--no-sandbox", "--disable-gpu", portArg.c_str(),
           profileArg.c_str(), "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", url.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

void stopChromium(pid_t pid) {
  kill(-pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (waitpid(pid, nullptr, WNOHANG) == 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, WNOHANG);
}

bool waitForTitle(std::uint16_t port, const std::string& title) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    auto list = chrome::httpGet(port, "/json/list", Clock::now() + std::chrono::seconds(2), 1 << 22);
    if (list && list->status == 200) {
      for (const auto& page : chrome::DevToolsScriptRunner::pageTargets(list->body)) {
        if (page.title == title) return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Polls until the window in front is the browser's, showing the tab titled `title`.
bool waitForFrontWindow(const std::string& title) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    const auto front = chrome::x11FrontWindow(std::nullopt);
    if (front && front->title == title + " - Chromium") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0
                   : v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Milliseconds per capture, or empty when a capture failed.
std::vector<double> measure(std::uint16_t port, std::size_t* textBytes) {
  FakeWorkspace workspace;
  workspace.setFrontmost(RunningApplication{std::string(kChromeBundleID), "Chromium", 1});
  auto options = chrome::DevToolsScriptRunner::defaultOptions();
  options.port = port;
  auto runner = std::make_shared<chrome::DevToolsScriptRunner>(options);
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = Clock::now();
    auto capture = ChromeCapture(runner, workspace).capture(Seconds(kGoalMs / 1000));
    if (!capture) {
      std::fprintf(stderr, "capture failed: %s\n", ChromeCapture::lastNote().value_or("-").c_str());
      return {};
    }
    *textBytes = capture->text ? capture->text->size() : 0;
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return times;
}

}  // namespace

int main() {
  const tarvo::testing::TempDir folder("bench-chrome");
  if (!folder.ok()) return 1;
  const std::filesystem::path& dir = folder.path();

  std::string article =
      "<!doctype html><html><head><meta charset=utf-8><title>Long Article</title></head><body>"
      "<nav>Home · News · About</nav><main>";
  for (int i = 0; i < 2000; ++i) {
    article += "<p>Paragraph " + std::to_string(i) +
               " of a long article, with enough words to look like real prose on a real page.</p>";
  }
  article += "</main></body></html>";
  // The same article with each paragraph inside a shadow root of its own, as web components build it.
  const std::string shadowArticle =
      "<!doctype html><html><head><meta charset=utf-8><title>Shadow Article</title></head><body>"
      "<nav>Home · News · About</nav><main></main><script>"
      "const main = document.querySelector('main');"
      "for (let i = 0; i < 2000; i++) {"
      "  const host = main.appendChild(document.createElement('x-paragraph'));"
      "  host.attachShadow({mode: 'open'}).innerHTML = '<style>p { margin: 0 }</style><p>Paragraph ' + i +"
      "    ' of a long article, with enough words to look like real prose on a real page.</p>';"
      "}</script></body></html>";
  struct Page {
    const char* name;
    std::string title;
    std::string html;
  };
  const std::vector<Page> pages = {
      {"small", "Small Page",
       "<!doctype html><title>Small Page</title><p>A short page with one paragraph.</p>"},
      {"article", "Long Article", article},
      {"shadow", "Shadow Article", shadowArticle},
  };

  double mainFigure = -1;
  for (const auto& page : pages) {
    const auto file = dir / (std::string(page.name) + ".html");
    std::ofstream(file) << page.html;
    const std::uint16_t port = freePort();
    const pid_t pid =
        startChromium(dir, std::string("profile-") + page.name, port, "file://" + file.string());
    if (!waitForTitle(port, page.title) || !waitForFrontWindow(page.title)) {
      std::fprintf(stderr, "Chromium did not show %s in front\n", page.name);
      stopChromium(pid);
      return 1;
    }
    std::size_t bytes = 0;
    auto times = measure(port, &bytes);
    stopChromium(pid);
    if (times.empty()) return 1;
    std::printf("%s page (%zu bytes of text): median %.1f ms, p90 %.1f ms over %d captures\n", page.name,
                bytes, percentile(times, 0.5), percentile(times, 0.9), kRounds);
    mainFigure = std::max(mainFigure, percentile(times, 0.5));
  }
  std::printf("chromeRead: %.1f ms median per capture (goal <= %.0f ms)\n", mainFigure, kGoalMs);
  return 0;
}
