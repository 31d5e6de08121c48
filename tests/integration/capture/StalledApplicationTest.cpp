// A press on an application that has stopped answering its accessibility bus (stopped, as a busy
// program looks from outside) still gives the picture of the window the user is in: the
// accessibility read runs out its budget, and the screenshot that follows must not wait on the
// application to learn which of its windows that is.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QImage>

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
#include "platform/prefs/FakePreferences.h"
#include "platform/screen/linux/X11Screen.h"
#include "platform/workspace/FakeWorkspace.h"

namespace tarvo {
namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new testing::CoreApplicationEnvironment);
using Clock = std::chrono::steady_clock;

TEST(StalledApplication, EveryPressPicturesTheWindowTheUserIsIn) {
  // A larger window of the same application behind: picturing the largest would be wrong.
  testing::TestWindowProcess window({"--title", "Stalled Window", "--backdrop"});
  ASSERT_TRUE(window.ready()) << window.error();
  auto screen = std::make_shared<screen::X11Screen>();
  auto accessibility = std::make_shared<ax::AtspiAccessibility>(screen);
  auto workspace = std::make_shared<FakeWorkspace>();
  workspace->setFrontmost(RunningApplication{"tarvo-test-window", "Test Window", window.pid()});
  ASSERT_TRUE(testing::waitForApplication(*accessibility, window.pid()))
      << "the test window never showed on the accessibility bus";

  // Both windows carry the title Qt was given on the command line; their sizes tell them apart.
  const auto active = screen->activeWindow();
  const auto listed = screen->onScreenWindows();
  ASSERT_TRUE(active && listed);
  const auto focused =
      std::find_if(listed->begin(), listed->end(), [&](const auto& w) { return w.id == *active; });
  ASSERT_NE(focused, listed->end());
  ASSERT_EQ(screen::windowsOf(*listed, window.pid()).size(), 2u)
      << "the backdrop window is not on the screen";

  ASSERT_EQ(::kill(window.pid(), SIGSTOP), 0);
  constexpr int kPresses = 5;
  FakePreferenceDomain preferences;  // reading screens as images: on
  int inBudget = 0;
  std::vector<double> pressMs;
  for (int i = 0; i < kPresses; ++i) {
    // The pipeline's order for a press whose text read gives nothing. The picture gets more than
    // its budget, so a slow sanitizer build under load still shows which window it took; how many
    // arrived within the budget is printed.
    const auto start = Clock::now();
    auto text = AXCapture(*accessibility, *workspace).capture(Seconds(CapturePipeline::kAccessibilityBudget));
    const auto shotStart = Clock::now();
    auto shot = ScreenshotCapture::live(preferences, ScreenServices{screen, accessibility, workspace})
                    .capture(Seconds(10));
    const auto end = Clock::now();
    pressMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    if (end - shotStart <= std::chrono::duration<double>(CapturePipeline::kScreenshotBudget)) ++inBudget;
    EXPECT_FALSE(text) << "a stopped application gave text";
    ASSERT_TRUE(shot && shot->imageJPEG) << "press " << i << " gave no picture";
    const QImage picture = QImage::fromData(reinterpret_cast<const uchar*>(shot->imageJPEG->data()),
                                            int(shot->imageJPEG->size()));
    EXPECT_EQ(picture.size(), QSize(int(focused->frame.width), int(focused->frame.height)))
        << "press " << i << " pictured another of the application's windows";
  }
  ::kill(window.pid(), SIGCONT);
  std::sort(pressMs.begin(), pressMs.end());
  std::printf("stalled application: %d of %d pictures within the budget, median press %.0f ms\n", inBudget,
              kPresses, pressMs[kPresses / 2]);
}

}  // namespace
}  // namespace tarvo
