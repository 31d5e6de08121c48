// A press on an application that has stopped answering its accessibility bus (stopped, as a busy
// program looks from outside) still gives the window's picture: the accessibility read runs out
// its budget, and the screenshot that follows must not wait on the application.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "../ax/ChildProcess.h"
#include "../ax/DesktopTestSupport.h"
#include "capture/AXCapture.h"
#include "capture/CapturePipeline.h"
#include "capture/ScreenshotCapture.h"
#include "platform/ax/linux/AtspiAccessibility.h"
#include "platform/screen/linux/X11Screen.h"
#include "platform/workspace/FakeWorkspace.h"

namespace tarvo {
namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new testing::CoreApplicationEnvironment);
using Clock = std::chrono::steady_clock;

TEST(StalledApplication, EveryPressStillGivesTheWindowsPicture) {
  testing::TestWindowProcess window({"--title", "Stalled Window"});
  ASSERT_TRUE(window.ready()) << window.error();
  auto screen = std::make_shared<screen::X11Screen>();
  auto accessibility = std::make_shared<ax::AtspiAccessibility>(screen);
  auto workspace = std::make_shared<FakeWorkspace>();
  workspace->setFrontmost(RunningApplication{"tarvo-test-window", "Test Window", window.pid()});
  ASSERT_TRUE(testing::waitForApplication(*accessibility, window.pid()))
      << "the test window never showed on the accessibility bus";

  ASSERT_EQ(::kill(window.pid(), SIGSTOP), 0);
  constexpr int kPresses = 5;
  int pictured = 0;
  std::vector<double> pressMs;
  for (int i = 0; i < kPresses; ++i) {
    // The pipeline's order and budgets for a press whose text read gives nothing.
    const auto start = Clock::now();
    AXCapture reader(*accessibility, *workspace);
    auto text = reader.capture(Seconds(CapturePipeline::kAccessibilityBudget));
    auto shot = ScreenshotCapture::live(ScreenServices{screen, accessibility, workspace})
                    .capture(Seconds(CapturePipeline::kScreenshotBudget));
    pressMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    EXPECT_FALSE(text) << "a stopped application gave text";
    if (shot && shot->imageJPEG && shot->windowTitle == "Stalled Window") ++pictured;
  }
  ::kill(window.pid(), SIGCONT);
  std::sort(pressMs.begin(), pressMs.end());
  std::printf("stalled application: %d of %d presses pictured, median press %.0f ms\n", pictured, kPresses,
              pressMs[kPresses / 2]);
  EXPECT_EQ(pictured, kPresses);
}

}  // namespace
}  // namespace tarvo
