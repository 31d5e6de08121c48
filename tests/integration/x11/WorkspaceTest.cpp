// The X11 workspace against a real window manager: who is frontmost, what it is called, which
// applications run, and activation changes as they happen.
#include "platform/workspace/linux/X11Workspace.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "../ax/ChildProcess.h"
#include "X11TestSupport.h"
#include "platform/executor/linux/QtMainExecutor.h"
#include "platform/screen/linux/X11Screen.h"

namespace tarvo {
namespace {

// Checks the answers of an X11Workspace against real windows of child processes, matched by the
// pids those processes report. Focus changes arrive asynchronously, so the tests poll with
// waitUntil, which also serves Qt events, before they assert. Activation needs window ids, which
// come from a separate X11Screen. The environment registered here creates the QGuiApplication
// before the first test runs, and googletest takes ownership of it.
[[maybe_unused]] ::testing::Environment* const guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::GuiApplicationEnvironment);

// Takes the first listed window whose owner pid matches. A failed listing and a process without a
// window both give nullopt, so callers can simply poll until a value appears.
std::optional<std::uint64_t> windowOf(int pid) {
  screen::X11Screen screen;
  auto windows = screen.onScreenWindows();
  if (!windows) return std::nullopt;
  for (const auto& w : *windows) {
    if (w.ownerPid == pid) return w.id;
  }
  return std::nullopt;
}

// Having no frontmost application counts as false, which lets this serve as a polling condition
// while focus is still moving.
bool frontmostIs(X11Workspace& workspace, int pid) {
  auto app = workspace.frontmostApplication();
  return app && app->pid == pid;
}

class X11WorkspaceTest : public ::testing::Test {
 protected:
  // The executor must stay declared before the workspace: it is passed to the workspace's
  // constructor, and members are destroyed in reverse order.
  QtMainExecutor executor;
  X11Workspace workspace{executor};
};

TEST_F(X11WorkspaceTest, AQtWindowIsNamedByItsWindowClass) {
  ASSERT_TRUE(workspace.connected());
  testing::TestWindowProcess window({"--title", "Workspace Qt Window"});
  ASSERT_TRUE(window.ready());
  ASSERT_TRUE(testing::waitUntil([&] { return frontmostIs(workspace, window.pid()); }));
  auto app = workspace.frontmostApplication();
  ASSERT_TRUE(app);
  // No desktop entry is installed for the test window: its WM_CLASS class names it.
  EXPECT_EQ(app->bundleID, "tarvo-test-window");
  EXPECT_EQ(app->localizedName, "tarvo-test-window");
}

TEST_F(X11WorkspaceTest, AGtkApplicationIsNamedByItsDesktopEntry) {
  testing::ChildProcess mousepad("mousepad", {});
  ASSERT_TRUE(mousepad.error().empty());
  ASSERT_TRUE(testing::waitUntil([&] { return frontmostIs(workspace, mousepad.pid()); }, 20));
  auto app = workspace.frontmostApplication();
  ASSERT_TRUE(app);
  EXPECT_EQ(app->bundleID, "org.xfce.mousepad");
  EXPECT_EQ(app->localizedName, "Mousepad");

  auto running = workspace.runningApplications();
  // Compares whole entries, so the running list must describe the application just as the
  // frontmost query did.
  EXPECT_TRUE(
      std::any_of(running.begin(), running.end(), [&](const RunningApplication& r) { return r == *app; }));
}

TEST_F(X11WorkspaceTest, ActivationChangesReachObserversOnTheGuiThread) {
  testing::TestWindowProcess first({"--title", "First Window"});
  testing::TestWindowProcess second({"--title", "Second Window"});
  ASSERT_TRUE(first.ready());
  ASSERT_TRUE(second.ready());
  ASSERT_TRUE(testing::waitUntil([&] { return windowOf(first.pid()) && windowOf(second.pid()); }));
  // Starts with the second window active, so that activating the first one below is a real change
  // to report.
  ASSERT_TRUE(testing::activate(*windowOf(second.pid())));

  std::vector<RunningApplication> seen;
  bool onGuiThread = true;
  auto token = workspace.addActivationObserver([&](const RunningApplication& app) {
    // Once false it stays false, so a single delivery on another thread fails the test.
    onGuiThread = onGuiThread && executor.isMainThread();
    seen.push_back(app);
  });
  ASSERT_TRUE(testing::activate(*windowOf(first.pid())));
  ASSERT_TRUE(testing::waitUntil([&] {
    return std::any_of(seen.begin(), seen.end(),
                       [&](const RunningApplication& a) { return a.pid == first.pid(); });
  }));
  EXPECT_TRUE(onGuiThread);
  EXPECT_EQ(seen.back().bundleID, "tarvo-test-window");

  // A removed observer hears nothing more.
  workspace.removeActivationObserver(token);
  const std::size_t before = seen.size();
  ASSERT_TRUE(testing::activate(*windowOf(second.pid())));
  ASSERT_TRUE(testing::waitUntil([&] { return frontmostIs(workspace, second.pid()); }));
  // The condition never holds, so this serves events for the full 0.3 s.
  testing::waitUntil([] { return false; }, 0.3);  // let a stray delivery arrive, if any
  EXPECT_EQ(seen.size(), before);
}

TEST_F(X11WorkspaceTest, WorkerThreadsMayAskAtTheSameTime) {
  testing::TestWindowProcess window({"--title", "Asked From Threads"});
  ASSERT_TRUE(window.ready());
  ASSERT_TRUE(testing::waitUntil([&] { return frontmostIs(workspace, window.pid()); }));
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        auto app = workspace.frontmostApplication();
        // Four threads asking 25 times each give 100 only if every answer is right.
        if (app && app->pid == window.pid() && !workspace.runningApplications().empty()) ++right;
      }
    });
  }
  // The main thread blocks here without serving Qt events, so the workers' queries have to finish
  // without its help.
  for (auto& t : threads) t.join();
  EXPECT_EQ(right.load(), 100);
}

TEST_F(X11WorkspaceTest, RunningApplicationsListEachProcessOnce) {
  testing::TestWindowProcess first({"--title", "Running One"});
  testing::TestWindowProcess second({"--title", "Running Two"});
  ASSERT_TRUE(first.ready());
  ASSERT_TRUE(second.ready());
  auto running = workspace.runningApplications();
  // Both processes run the same test program, so only the pid tells them apart; a count of 0 means
  // one was dropped, 2 that it was listed twice.
  for (int pid : {first.pid(), second.pid()}) {
    EXPECT_EQ(std::count_if(running.begin(), running.end(),
                            [&](const RunningApplication& r) { return r.pid == pid; }),
              1)
        << pid;
  }
}

}  // namespace
}  // namespace tarvo
