// The DevTools runner against a real headless Chromium: the Chrome reader gets the page text
// through the real page script, with the tab's URL and title; and the failures a user meets (no
// Chrome, Chrome without its DevTools port) come out as the reader's own failure kinds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../ax/ChildProcess.h"
#include "../support/Polling.h"
#include "capture/ChromeCapture.h"
#include "platform/chrome/linux/DevToolsScriptRunner.h"
#include "platform/chrome/linux/DevToolsWire.h"
#include "platform/screen/linux/X11Screen.h"
#include "platform/workspace/FakeWorkspace.h"
#include "support/testing/CommandOutput.h"
#include "support/testing/LoopbackPort.h"

namespace tarvo {
namespace {

using chrome::DevToolsScriptRunner;
using Clock = std::chrono::steady_clock;

// The front-window lookup that runnerOn installs ignores the process id it is given, so the 1 here
// is not compared with the browser's real id there. The aimed test further down uses the id of the
// window's owner instead.
const RunningApplication kChrome{std::string(kChromeBundleID), "Chromium", 1};

// One folder per test process, holding both the pages and the browser profiles. Creating it again
// is harmless, so callers need no set-up step before asking for it.
std::filesystem::path scratch() {
  const char* dir = std::getenv("TARVO_DESKTOP_DIR");
  auto path = std::filesystem::path(dir ? dir : std::filesystem::temp_directory_path().string()) /
              ("chrome-" + std::to_string(::getpid()));
  std::filesystem::create_directories(path);
  return path;
}

std::uint16_t freePort() {
  return tarvo::testing::unusedLoopbackPort();
}

// Signal 0 delivers nothing and just probes. A member that has ended but has not been reaped still
// counts, so the group of our own child looks alive until waitpid has collected it.
bool groupAlive(pid_t group) {
  return ::kill(-group, 0) == 0;
}

// Chromium in a session of its own; stopped with SIGTERM to the whole group, then SIGKILL.
class Chromium {
 public:
  Chromium(std::optional<std::uint16_t> port, const std::vector<std::string>& urls, bool headless = true) {
    // A new profile for each browser: started on a profile already in use, Chromium hands its URLs
    // to the running instance and exits, and the tests that need two browsers at once would have
    // one.
    const auto profile = scratch() / ("profile-" + std::to_string(++count_));
    std::vector<std::string> args = {"chromium",
                                     headless ? "--headless=new" : "--password-store=basic",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--user-data-dir=" + profile.string(),
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync"};
    if (port) args.push_back("--remote-debugging-port=" + std::to_string(*port));
    args.insert(args.end(), urls.begin(), urls.end());
    // The pointers go into args' own strings, so args must be complete by now; adding to it later
    // could move them.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A failed fork leaves pid_ at -1, which exited() reports as ended and stop() ignores.
    pid_ = ::fork();
    // setsid makes the child the leader of a process group whose id is its own pid. That is what
    // lets stop() and groupAlive() reach the browser's helper processes through the negative id.
    if (pid_ == 0) {
      ::setsid();
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Chromium() { stop(); }
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  // Asks the group to end, gives it up to 5 s, then kills what is left and waits for that as well.
  // Setting pid_ to -1 at the end makes a second call, such as the destructor's after an explicit
  // stop, do nothing.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    bool reaped = false;
    while (Clock::now() < deadline) {
      // The leader has to be reaped before the group can be seen to be empty, and waitpid must not
      // be repeated once it has succeeded, hence the flag.
      if (!reaped && ::waitpid(pid_, nullptr, WNOHANG) == pid_) reaped = true;
      if (reaped && !groupAlive(pid_)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid_, SIGKILL);
    // After SIGKILL the leader is sure to end, so this wait may block.
    if (!reaped) ::waitpid(pid_, nullptr, 0);
    // The helpers are not children of this process, so waitpid cannot collect them; their end can
    // only be polled for. The bound keeps a lingering one from hanging the test run.
    const auto gone = Clock::now() + std::chrono::seconds(5);
    while (groupAlive(pid_) && Clock::now() < gone)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pid_ = -1;
  }
  bool exited() { return pid_ <= 0 || ::waitpid(pid_, nullptr, WNOHANG) == pid_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  static inline int count_ = 0;
};

// Polls /json/list until every title is listed for a page.
bool waitForPages(std::uint16_t port, const std::vector<std::string>& titles) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    // While the browser is starting, the request fails or gives another status, and the loop
    // simply tries again. Each request has a 2 s deadline of its own, so one that hangs does not
    // use up the whole 20 s.
    auto list = chrome::httpGet(port, "/json/list", Clock::now() + std::chrono::seconds(2), 1 << 22);
    if (list && list->status == 200) {
      auto pages = DevToolsScriptRunner::pageTargets(list->body);
      bool all = true;
      // Titles are matched one by one and extra pages are ignored. With "First Page" and "Second
      // Page" wanted and just the first listed, `all` goes from true to false on the second title
      // and the list is fetched again after 100 ms. Two pages with the same title count as found
      // as soon as one of them is listed.
      for (const auto& title : titles) {
        bool found = false;
        for (const auto& page : pages) found = found || page.title == title;
        all = all && found;
      }
      if (all) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// One call on the browser's own DevTools socket; its "result", null on failure.
nlohmann::json browserCall(std::uint16_t port, const std::string& method, const nlohmann::json& params) {
  // One deadline covers the whole exchange: the version request, opening the socket, sending and
  // receiving.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  auto version = chrome::httpGet(port, "/json/version", deadline, 1 << 20);
  if (!version || version->status != 200) return nullptr;
  // With exceptions turned off, a body that does not parse gives a discarded value, which is not
  // an object and so ends in the null return below.
  const auto info = nlohmann::json::parse(version->body, nullptr, false);
  if (!info.is_object() || !info.contains("webSocketDebuggerUrl")) return nullptr;
  const std::string socketUrl = info["webSocketDebuggerUrl"].get<std::string>();
  // The search starts at index 5, past the two slashes of the scheme. For a host part "h:1" it
  // finds the slash at index 8, so the path keeps its leading slash.
  const auto path = socketUrl.substr(socketUrl.find('/', std::string("ws://").size()));
  auto socket = chrome::WebSocketClient::open(port, path, deadline);
  if (!socket) return nullptr;
  const nlohmann::json request = {{"id", 1}, {"method", method}, {"params", params}};
  if (!socket->sendText(request.dump(), deadline)) return nullptr;
  // Messages other than the answer to request 1, such as events, are skipped until the deadline
  // makes receiveText fail. An answer that reports an error has no "result" and comes back as null
  // too, so callers need a single is_object check.
  for (;;) {
    auto message = socket->receiveText(deadline, 1 << 20);
    if (!message) return nullptr;
    const auto answer = nlohmann::json::parse(*message, nullptr, false);
    if (answer.is_object() && answer.value("id", 0) == 1) return answer.value("result", nlohmann::json());
  }
}

// Headless Chromium takes one URL on its command line; further tabs come through the browser target
// (in a window of their own with `newWindow`). The new tab's target id, empty on failure.
std::string openTab(std::uint16_t port, const std::string& url, bool newWindow = false) {
  // The browser answers once the target exists, which can be before its page has loaded. Callers
  // therefore go on to wait for a page title or a window before they read.
  const auto result = browserCall(port, "Target.createTarget", {{"url", url}, {"newWindow", newWindow}});
  return result.is_object() ? result.value("targetId", std::string()) : std::string();
}

// The id of the page target titled `title`, empty when there is none.
std::string targetTitled(std::uint16_t port, const std::string& title) {
  auto list = chrome::httpGet(port, "/json/list", Clock::now() + std::chrono::seconds(5), 1 << 22);
  if (!list) return {};
  for (const auto& entry : nlohmann::json::parse(list->body, nullptr, false)) {
    // The list can also hold targets that are not pages, such as workers, hence the check of the
    // type. Where two pages share a title the first one listed wins, so tests that use this give
    // their pages different titles.
    if (entry.value("type", "") == "page" && entry.value("title", "") == title) return entry.value("id", "");
  }
  return {};
}

// The window a headless browser shows the tab titled `title` in, as the window system would list
// it: the browser's process, the window title and the window's bounds as its frame.
std::optional<screen::WindowInfo> headlessWindow(std::uint16_t port, pid_t browser,
                                                 const std::string& title) {
  const auto result =
      browserCall(port, "Browser.getWindowForTarget", {{"targetId", targetTitled(port, title)}});
  if (!result.is_object()) return std::nullopt;
  // windowAnswer parses a complete DevTools message, so the bare result is wrapped again with an
  // id. The bounds then go through the runner's own parsing instead of a second version of it
  // here.
  const auto answer =
      DevToolsScriptRunner::windowAnswer(nlohmann::json{{"id", 1}, {"result", result}}.dump());
  if (!answer || !answer->window) return std::nullopt;
  // The title is built the way a headed window shows it: "First Page" becomes "First Page -
  // Chromium".
  return screen::WindowInfo{1, browser, title + " - Chromium", answer->window->bounds, 0};
}

std::optional<std::string> focusedTitle() {
  auto front = chrome::x11FrontWindow(std::nullopt);
  return front ? std::optional<std::string>(front->title) : std::nullopt;
}

// Compares the whole window title, so callers include the browser's suffix, as in "Tab Two -
// Chromium". Having no front window counts as no match, and polling goes on for up to 20 s.
bool waitForFocusedTitle(const std::string& title) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    if (focusedTitle() == std::optional<std::string>(title)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The stream is a temporary that closes at the end of its statement, so the page is complete
// before its URL is handed out. The pages of all tests share one folder, and a repeated name would
// overwrite the earlier page.
std::string writePage(const std::string& name, const std::string& html) {
  const auto path = scratch() / name;
  std::ofstream(path) << html;
  return "file://" + path.string();
}

// A runner whose front window is `front` (none: no window in front).
std::shared_ptr<DevToolsScriptRunner> runnerOn(std::uint16_t port,
                                               std::optional<screen::WindowInfo> front = std::nullopt) {
  auto options = DevToolsScriptRunner::defaultOptions();
  options.port = port;
  // The lambda holds a copy, so the runner sees the window as it was when runnerOn was called. A
  // test that wants another tab makes a new runner.
  options.frontWindow = [front](std::optional<int>) { return front; };
  return std::make_shared<DevToolsScriptRunner>(options);
}

// ---- without Chrome's endpoint ----

TEST(ChromeDevToolsFailures, NoChromeIsNotRunning) {
  ASSERT_FALSE(DevToolsScriptRunner::chromeProcessRuns())
      << "a Chrome or Chromium of this user runs; the test needs none";
  FakeWorkspace workspace;
  workspace.setFrontmost(kChrome);
  // Nothing is meant to listen on this port and the assertion above has ruled out a running
  // browser, so both signs of Chrome are absent.
  ChromeCapture reader(runnerOn(freePort()), workspace);
  ASSERT_TRUE(reader.scriptSource());
  EXPECT_FALSE(reader.capture(Seconds(10)));
  ASSERT_TRUE(ChromeCapture::lastFailure());
  EXPECT_EQ(ChromeCapture::lastFailure()->code(), "notRunning");
}

TEST(ChromeDevToolsFailures, ChromeWithoutItsPortHasJavaScriptDisabled) {
  const std::uint16_t port = freePort();
  Chromium browser(std::nullopt, {"about:blank"});
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // Until the forked child has become Chromium there is no browser process to find, and the reader
  // could give the "notRunning" of the test above instead of the failure wanted here.
  while (!DevToolsScriptRunner::chromeProcessRuns() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The loop can also end because time ran out. A browser that has already died would make the
  // result below meaningless.
  ASSERT_FALSE(browser.exited());

  FakeWorkspace workspace;
  workspace.setFrontmost(kChrome);
  workspace.setRunning({kChrome});
  ChromeCapture reader(runnerOn(port), workspace);
  EXPECT_FALSE(reader.capture(Seconds(10)));
  ASSERT_TRUE(ChromeCapture::lastFailure());
  EXPECT_EQ(ChromeCapture::lastFailure()->code(), "jsDisabled");
  // The access check goes through a fresh runner on the same closed port and has to reach the same
  // verdict as the failed capture.
  EXPECT_EQ(ChromeCapture::checkJavaScriptAccess(runnerOn(port), workspace),
            ChromeJSCheckResult::notAllowed());
}

// ---- with a headless Chromium serving two local pages ----

const std::string kFirstBody =
    "The first page holds a paragraph that the reader must return in full. It says nothing else.";
// It stands between two other paragraphs in the second page, so a read of the whole page cannot be
// mistaken for a read of the selection.
const std::string kPicked = "Only this sentence is selected.";

// One browser serves all tests of this fixture, held in static members, while each test gets a
// fresh workspace. Page state therefore carries over: the selection made in "Second Page" stays
// there, and the tests that expect unselected content use "First Page".
class ChromeDevTools : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    port_ = freePort();
    firstUrl_ = writePage("first.html",
                          "<!doctype html><html><head><meta charset=utf-8><title>First Page</title>"
                          "</head><body><p>" +
                              kFirstBody + "</p></body></html>");
    secondUrl_ =
        writePage("second.html",
                  "<!doctype html><html><head><meta charset=utf-8><title>Second Page</title></head><body>"
                  "<p>Some text before.</p><p id=pick>" +
                      kPicked + "</p><p>Some text after.</p></body></html>");
    browser_ = new Chromium(port_, {firstUrl_});
    // The second tab is opened after the first page is listed, when the DevTools port is known to
    // answer. A failure at one step skips the rest, and SetUp turns the flag into a failed
    // assertion in each test.
    ready_ = waitForPages(port_, {"First Page"}) && !openTab(port_, secondUrl_).empty() &&
             waitForPages(port_, {"First Page", "Second Page"});
  }
  static void TearDownTestSuite() {
    // The destructor stops the whole browser group, and it has to be called here because a plain
    // static pointer would never run it.
    delete browser_;
    browser_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(ready_) << "Chromium did not list both pages on port " << port_;
    // The reader's last failure, note and layer are static. Without the reset a test could see
    // what the one before it left behind.
    ChromeCapture::resetDiagnosticsForTests();
    workspace_.setFrontmost(kChrome);
    workspace_.setRunning({kChrome});
  }

  static inline std::uint16_t port_ = 0;
  static inline std::string firstUrl_, secondUrl_;
  static inline Chromium* browser_ = nullptr;
  static inline bool ready_ = false;
  FakeWorkspace workspace_;
};

TEST_F(ChromeDevTools, ReaderReturnsThePageTextUrlAndTitle) {
  // The front window is given the bounds and title of the tab's own window, which lets the runner
  // tie it to "First Page" although the browser has a second page open.
  ChromeCapture reader(runnerOn(port_, headlessWindow(port_, browser_->pid(), "First Page")), workspace_);
  auto capture = reader.capture(Seconds(10));
  ASSERT_TRUE(capture) << ChromeCapture::lastNote().value_or("-");
  EXPECT_EQ(capture->text, kFirstBody);
  EXPECT_EQ(capture->url, firstUrl_);
  EXPECT_EQ(capture->windowTitle, "First Page");
  EXPECT_EQ(capture->path, CapturePath::chrome);
  EXPECT_FALSE(capture->selectionOnly);
  EXPECT_EQ(ChromeCapture::lastLayer(), 4);
  EXPECT_FALSE(ChromeCapture::lastFailure());
}

TEST_F(ChromeDevTools, ReaderReturnsTheSelectionOfTheFocusedWindowsTab) {
  // The same runner makes the selection and then reads it, so both steps aim at the window of
  // "Second Page".
  auto runner = runnerOn(port_, headlessWindow(port_, browser_->pid(), "Second Page"));
  // The script ends in the expression 'selected', whose value comes back as the first field of the
  // reply. The check on it shows that the script ran to its end before the reader looks for a
  // selection.
  const std::string select =
      "var r = document.createRange(); r.selectNodeContents(document.getElementById('pick'));"
      "getSelection().removeAllRanges(); getSelection().addRange(r); 'selected'";
  auto selected = runner->run(ChromeCapture::wrapperSource(select), Seconds(10));
  ASSERT_TRUE(std::holds_alternative<chrome::ScriptReply>(selected));
  EXPECT_EQ(std::get<chrome::ScriptReply>(selected)[0], std::optional<std::string>("selected"));

  ChromeCapture reader(runner, workspace_);
  auto capture = reader.capture(Seconds(10));
  ASSERT_TRUE(capture) << ChromeCapture::lastNote().value_or("-");
  EXPECT_EQ(capture->text, kPicked);
  EXPECT_TRUE(capture->selectionOnly);
  EXPECT_EQ(capture->windowTitle, "Second Page");
  EXPECT_EQ(capture->url, secondUrl_);
  EXPECT_EQ(ChromeCapture::lastLayer(), 1);
}

TEST_F(ChromeDevTools, AccessCheckIsAllowed) {
  EXPECT_EQ(ChromeCapture::checkJavaScriptAccess(runnerOn(port_), workspace_),
            ChromeJSCheckResult::allowed());
}

TEST_F(ChromeDevTools, ScriptTextWithQuotesAndBackslashesReachesThePageUnchanged) {
  const std::string script = R"(JSON.stringify({text: "say \"hi\" \\ " + 'it\'s'}))";
  auto result = runnerOn(port_, headlessWindow(port_, browser_->pid(), "First Page"))
                    ->run(ChromeCapture::wrapperSource(script), Seconds(10));
  ASSERT_TRUE(std::holds_alternative<chrome::ScriptReply>(result));
  const auto& reply = std::get<chrome::ScriptReply>(result);
  ASSERT_EQ(reply.size(), 3u);
  EXPECT_EQ(reply[0], std::optional<std::string>(R"({"text":"say \"hi\" \\ it's"})"));
}

// ---- pages whose text lives in shadow roots ----

// An article inside a shadow root, with its byline slotted in from the page, a nested shadow root,
// and source elements (one of them styled visible) that must never count as text.
const std::string kShadowArticle = R"(<!doctype html><html><head><meta charset=utf-8>
<title>Shadow Article</title><style>x-story { display: block; color: #333 }</style></head><body>
<x-story><span slot=byline>Ada Lovelace</span></x-story>
<script>
const story = document.querySelector('x-story').attachShadow({mode: 'open'});
story.innerHTML = `<style>article { font: 16px serif }</style>
  <article>
    <h1>Notes on the Engine</h1>
    <p>By <slot name=byline>an unknown author</slot>.</p>
    <p>The engine weaves algebraic patterns just as the loom weaves flowers and leaves, and it
       might act upon other things besides number, were their relations expressed the same way.</p>
    <x-aside></x-aside>
    <p hidden>This paragraph is hidden.</p>
    <template><p>Template text is never shown.</p></template>
    <noscript>Noscript text is never shown.</noscript>
    <script>var scriptSource = 'never shown';<\/script>
  </article>`;
story.querySelector('x-aside').attachShadow({mode: 'open'}).innerHTML =
  '<style style="display: block">p { margin: 0 }</style><p>A nested root holds this closing line.</p>';
</script></body></html>)";

// An application shell: the body shows nothing but a host, the way Chromium's New Tab page is built.
const std::string kShadowApp = R"(<!doctype html><html><head><meta charset=utf-8>
<title>Shadow App</title><style>html { background: white } body { display: flex; margin: 0 }</style>
</head><body><x-app></x-app>
<script>document.querySelector('x-app').attachShadow({mode: 'open'}).innerHTML =
  '<style>:host { display: block }</style><h2>Most visited</h2><a href="#">Web Store</a>';</script>
</body></html>)";

// Built like ChromeDevTools but with a browser, port and pages of its own. GoogleTest tears one
// suite down before it sets up the next, so the two fixture browsers do not run side by side.
class ChromeShadowPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    port_ = freePort();
    browser_ = new Chromium(port_, {writePage("shadow-article.html", kShadowArticle)});
    ready_ = waitForPages(port_, {"Shadow Article"}) &&
             !openTab(port_, writePage("shadow-app.html", kShadowApp)).empty() &&
             !openTab(port_, "chrome://newtab/").empty() &&
             waitForPages(port_, {"Shadow Article", "Shadow App", "New Tab"});
  }
  static void TearDownTestSuite() {
    delete browser_;
    browser_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(ready_) << "Chromium did not list the pages on port " << port_;
    ChromeCapture::resetDiagnosticsForTests();
    workspace_.setFrontmost(kChrome);
    workspace_.setRunning({kChrome});
  }
  // Asks the browser for the window bounds again on each call and builds a new runner from them,
  // so one test can read several tabs in turn.
  std::optional<Capture> read(const std::string& title) {
    return ChromeCapture(runnerOn(port_, headlessWindow(port_, browser_->pid(), title)), workspace_)
        .capture(Seconds(10));
  }

  static inline std::uint16_t port_ = 0;
  static inline Chromium* browser_ = nullptr;
  static inline bool ready_ = false;
  FakeWorkspace workspace_;
};

TEST_F(ChromeShadowPages, TheVisibleTextIsReadThroughShadowRootsWithoutSourceText) {
  struct Case {
    std::string title;
    std::string text;
    std::int64_t layer;
  };
  // In the first text the slotted "Ada Lovelace" replaces the fallback "an unknown author", the
  // line break inside the long paragraph becomes a space, and the nested root's sentence comes
  // last. The hidden paragraph, template, noscript, script and style contents must leave no trace.
  // The two pages are also expected to be read by different layers.
  const std::vector<Case> cases = {
      {"Shadow Article",
       "Notes on the Engine\n\nBy Ada Lovelace.\n\nThe engine weaves algebraic patterns just as the loom "
       "weaves flowers and leaves, and it might act upon other things besides number, were their relations "
       "expressed the same way.\n\nA nested root holds this closing line.",
       3},
      {"Shadow App", "Most visited\nWeb Store", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // SetUp resets just once per test, so the loop does it again; otherwise lastLayer could still
    // hold the value of the previous page.
    ChromeCapture::resetDiagnosticsForTests();
    auto capture = read(c.title);
    ASSERT_TRUE(capture) << ChromeCapture::lastNote().value_or("-");
    EXPECT_EQ(capture->text, c.text);
    EXPECT_EQ(ChromeCapture::lastLayer(), c.layer);
  }
}

TEST_F(ChromeShadowPages, TheNewTabPageGivesNoStyleSheet) {
  auto capture = read("New Tab");
  // A capture that gives nothing counts as empty text and passes: the test rules out style sheet
  // source in the result and does not require the page to have text.
  const std::string text = capture && capture->text ? *capture->text : "";
  // A brace would come from a CSS rule, and a leading double hyphen is how CSS custom properties
  // are written.
  EXPECT_EQ(text.find('{'), std::string::npos) << text;
  EXPECT_EQ(text.find("--ntp"), std::string::npos) << text;
}

// ---- a headed Chromium on the headless desktop: the focused window names the tab ----

TEST(ChromeDevToolsWindow, TheFocusedWindowsActiveTabIsRead) {
  const std::uint16_t port = freePort();
  const std::string first =
      writePage("one.html", "<!doctype html><title>Tab One</title><p>Text of tab one.</p>");
  const std::string second =
      writePage("two.html", "<!doctype html><title>Tab Two</title><p>Text of tab two.</p>");
  Chromium browser(port, {first}, /*headless=*/false);
  ASSERT_TRUE(waitForPages(port, {"Tab One"}));
  const std::string secondId = openTab(port, second);
  ASSERT_FALSE(secondId.empty());
  ASSERT_TRUE(waitForPages(port, {"Tab One", "Tab Two"}));
  // The window title changes once the new tab is the active one. Reading before that could still
  // find the first tab in front.
  ASSERT_TRUE(waitForFocusedTitle("Tab Two - Chromium")) << focusedTitle().value_or("(none)");

  FakeWorkspace workspace;
  workspace.setFrontmost(kChrome);
  // Unlike runnerOn, this leaves frontWindow at its default, so the tab is chosen by the window
  // that is really in front on the desktop.
  auto options = DevToolsScriptRunner::defaultOptions();
  options.port = port;
  auto runner = std::make_shared<DevToolsScriptRunner>(options);
  auto capture = ChromeCapture(runner, workspace).capture(Seconds(10));
  ASSERT_TRUE(capture) << ChromeCapture::lastNote().value_or("-");
  EXPECT_EQ(capture->text, "Text of tab two.");
  EXPECT_EQ(capture->windowTitle, "Tab Two");

  // Bring the first tab to the front: the window's title follows, and so does the reader.
  std::string firstId;
  {
    auto list = chrome::httpGet(port, "/json/list", Clock::now() + std::chrono::seconds(5), 1 << 22);
    ASSERT_TRUE(list);
    // This parse throws on malformed JSON, which GoogleTest reports as a failure of the test.
    for (const auto& entry : nlohmann::json::parse(list->body)) {
      if (entry.value("title", "") == "Tab One") firstId = entry.value("id", "");
    }
  }
  ASSERT_FALSE(firstId.empty());
  ASSERT_TRUE(
      chrome::httpGet(port, "/json/activate/" + firstId, Clock::now() + std::chrono::seconds(5), 1 << 16));
  ASSERT_TRUE(waitForFocusedTitle("Tab One - Chromium")) << focusedTitle().value_or("(none)");
  // The runner is the one used for the first read, so this also shows that it looks up the front
  // window anew for each capture.
  capture = ChromeCapture(runner, workspace).capture(Seconds(10));
  ASSERT_TRUE(capture) << ChromeCapture::lastNote().value_or("-");
  EXPECT_EQ(capture->text, "Text of tab one.");
  EXPECT_EQ(capture->windowTitle, "Tab One");
}

// ---- Chrome behind another application: an aimed read takes Chrome's own front window ----

// The process that owns the on-screen window titled `title`; none when there is no such window.
std::optional<int> ownerOfWindow(const std::string& title) {
  // The title must match in full, including the browser's suffix. No window list and no such
  // window both give none.
  auto windows = screen::X11Screen().onScreenWindows();
  if (!windows) return std::nullopt;
  for (const auto& w : *windows) {
    if (w.title == title) return w.ownerPid;
  }
  return std::nullopt;
}

TEST(ChromeDevToolsWindow, AnAimedReadTakesChromesFrontWindowWhileAnotherApplicationIsInFront) {
  const std::uint16_t port = freePort();
  const std::string first =
      writePage("front-one.html", "<!doctype html><title>Window One</title><p>Text of window one.</p>");
  const std::string second =
      writePage("front-two.html", "<!doctype html><title>Window Two</title><p>Text of window two.</p>");
  Chromium browser(port, {first}, /*headless=*/false);
  ASSERT_TRUE(waitForPages(port, {"Window One"}));
  ASSERT_FALSE(openTab(port, second, /*newWindow=*/true).empty());
  ASSERT_TRUE(waitForFocusedTitle("Window Two - Chromium")) << focusedTitle().value_or("(none)");
  // The aimed read needs the process id that the window system reports for the window, so it is
  // taken from the window itself.
  const auto chromePid = ownerOfWindow("Window Two - Chromium");
  ASSERT_TRUE(chromePid);

  testing::TestWindowProcess other({"--title", "Another Application"});
  ASSERT_TRUE(other.ready()) << other.error();
  // From here on Chrome is no longer in front, which is the situation the aimed read is for.
  ASSERT_TRUE(waitForFocusedTitle("Another Application"));

  FakeWorkspace workspace;
  // The workspace names the test window as frontmost and lists Chrome as merely running, so the
  // read has to follow aimAt and not the frontmost application.
  workspace.setFrontmost(RunningApplication{"tarvo-test-window", "tarvo-test-window", other.pid()});
  workspace.setRunning({{std::string(kChromeBundleID), "Chromium", *chromePid}});
  auto options = DevToolsScriptRunner::defaultOptions();
  options.port = port;
  auto runner = std::make_shared<DevToolsScriptRunner>(options);
  auto read = [&] {
    ChromeCapture reader(runner, workspace);
    reader.aimAt(*chromePid);
    return reader.capture(Seconds(10));
  };
  auto capture = read();
  ASSERT_TRUE(capture) << ChromeCapture::lastNote().value_or("-");
  EXPECT_EQ(capture->text, "Text of window two.");

  // Chrome's other window comes up among Chrome's windows, the other application stays in front.
  testing::commandOutput("xdotool search --name '^Window One - Chromium$' windowactivate --sync");
  // The order of the two activations matters. It leaves the test window on top, "Window One" next
  // and "Window Two" below, so Chrome's own front window has changed although the focused one is
  // the same as before.
  testing::commandOutput("xdotool search --name '^Another Application$' windowactivate --sync");
  ASSERT_TRUE(waitForFocusedTitle("Another Application"));
  capture = read();
  ASSERT_TRUE(capture) << ChromeCapture::lastNote().value_or("-");
  EXPECT_EQ(capture->text, "Text of window one.");
  EXPECT_EQ(capture->windowTitle, "Window One");
}

// ---- only a tab of the front window is read ----

// The browser's windows, front first, once there are `count` of them.
std::vector<screen::WindowInfo> browserWindows(pid_t browser, std::size_t count) {
  std::vector<screen::WindowInfo> own;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    // Cleared on each round so that windows are not counted twice. When time runs out, the last
    // list seen is returned whatever its size, so callers check the size themselves.
    own.clear();
    if (auto windows = screen::X11Screen().onScreenWindows()) {
      for (std::size_t i : screen::windowsOf(*windows, browser)) own.push_back((*windows)[i]);
    }
    if (own.size() == count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return own;
}

bool isActive(const screen::WindowInfo& window) {
  return screen::X11Screen().activeWindow() == std::optional<std::uint64_t>(window.id);
}

// A request the window manager settles before another client's own activation is undone by it, so
// it is made again until it holds.
bool activate(const screen::WindowInfo& window) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    testing::commandOutput("xdotool windowactivate " + std::to_string(window.id));
    // Each request gets 2 s to take effect within the 20 s overall, which makes about ten attempts
    // at most.
    if (testing::waitUntil([&] { return isActive(window); }, 2)) return true;
  }
  return false;
}

// One press with everything built anew. The runner keeps its default front-window lookup, so the
// result depends on the window really in front and on the port asked.
std::optional<Capture> pressOn(std::uint16_t port) {
  FakeWorkspace workspace;
  workspace.setFrontmost(kChrome);
  auto options = DevToolsScriptRunner::defaultOptions();
  options.port = port;
  return ChromeCapture(std::make_shared<DevToolsScriptRunner>(options), workspace).capture(Seconds(10));
}

TEST(ChromeDevToolsFrontWindow, EachOfTwoWindowsWhosePagesShareATitleGivesItsOwnPage) {
  const std::uint16_t port = freePort();
  const std::string older = writePage(
      "same-older.html", "<!doctype html><title>Same Title</title><p>Text of the older window.</p>");
  const std::string newer = writePage(
      "same-newer.html", "<!doctype html><title>Same Title</title><p>Text of the newer window.</p>");
  Chromium browser(port, {older}, /*headless=*/false);
  ASSERT_TRUE(waitForPages(port, {"Same Title"}));
  // Told apart by which came first: the windows' stacking order is the window manager's to settle.
  const auto first = browserWindows(browser.pid(), 1);
  ASSERT_EQ(first.size(), 1u) << "Chromium did not show its first window";
  ASSERT_FALSE(openTab(port, newer, /*newWindow=*/true).empty());
  const auto windows = browserWindows(browser.pid(), 2);
  ASSERT_EQ(windows.size(), 2u) << "Chromium did not show two windows";
  // The list may come front first as newer, older; then firstIsZero is false and windows[1] is the
  // older one. Window ids stay the same between the two listings, which the titles could not offer
  // here, as they are equal.
  const bool firstIsZero = windows[0].id == first[0].id;
  const auto& olderWindow = firstIsZero ? windows[0] : windows[1];
  const auto& newerWindow = firstIsZero ? windows[1] : windows[0];
  // The browser activates its new window itself, possibly after it shows; asking for the older one
  // before then loses to that.
  testing::waitUntil([&] { return isActive(newerWindow); }, 10);

  // The older window is read before and after the newer one. A reader that settled on one of the
  // two pages for their common title would fail on at least one of the three rounds.
  for (const auto& [window, text] : {std::pair{olderWindow, "Text of the older window."},
                                     std::pair{newerWindow, "Text of the newer window."},
                                     std::pair{olderWindow, "Text of the older window."}}) {
    ASSERT_TRUE(activate(window)) << "window " << window.id << " never became active";
    // Just after activation the window manager can still be placing the window, and a frame that
    // does not yet match the browser's own bounds ties to no tab: such a press reads nothing and is
    // made again. A press that reads the other window's page fails at once.
    std::optional<Capture> capture;
    // The predicate stores its capture outside the lambda, so the attempt that ends the wait is
    // the very one checked below.
    testing::waitUntil([&] { return (capture = pressOn(port)).has_value(); }, 20);
    ASSERT_TRUE(capture) << ChromeCapture::lastNote().value_or("-");
    EXPECT_EQ(capture->text, std::optional<std::string>(text));
  }
}

TEST(ChromeDevToolsFrontWindow, ABrowserOnAnotherPortInFrontIsNotReadThroughTheConfiguredOne) {
  const std::uint16_t configured = freePort();
  // Nothing has bound the first port yet, so the second call could return the same number; it is
  // asked again until the two differ.
  std::uint16_t other = freePort();
  while (other == configured) other = freePort();
  Chromium behind(configured,
                  {writePage("alpha.html", "<!doctype html><title>Alpha</title><p>Alpha text.</p>")},
                  /*headless=*/false);
  ASSERT_TRUE(waitForPages(configured, {"Alpha"}));
  // Alpha has to be in front before the second browser starts. Otherwise its window could come up
  // late and cover Beta.
  ASSERT_TRUE(waitForFocusedTitle("Alpha - Chromium")) << focusedTitle().value_or("(none)");
  Chromium front(other, {writePage("beta.html", "<!doctype html><title>Beta</title><p>Beta text.</p>")},
                 /*headless=*/false);
  ASSERT_TRUE(waitForPages(other, {"Beta"}));
  ASSERT_TRUE(waitForFocusedTitle("Beta - Chromium")) << focusedTitle().value_or("(none)");

  EXPECT_FALSE(pressOn(configured)) << "the configured browser's page was read for another's window";
  ASSERT_TRUE(ChromeCapture::lastFailure());
  EXPECT_EQ(ChromeCapture::lastFailure()->code(), "other-1728");

  // The counterpart of the refusal above: with Alpha's window made active while Beta's browser
  // still runs, the same press succeeds. The refusal therefore came from the window in front and
  // not from an unreadable page.
  const auto alpha = browserWindows(behind.pid(), 1);
  ASSERT_EQ(alpha.size(), 1u);
  ASSERT_TRUE(activate(alpha[0]));
  auto capture = pressOn(configured);
  ASSERT_TRUE(capture) << ChromeCapture::lastNote().value_or("-");
  EXPECT_EQ(capture->text, "Alpha text.");
}

}  // namespace
}  // namespace tarvo
