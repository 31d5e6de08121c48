/*
 * Checks the screenshot reader against fake services, from its pure helpers up to whole captures.
 * The first tests call sizing, matching and PNG scaling directly. The fixture then sets up one
 * application with two windows, and its tests change the fakes between calls to steer which window
 * is chosen or which stage fails. The fakes encode a picture as text naming its format and size,
 * so one string comparison checks both. Tests that run capture() involve a worker thread, and
 * those that hold it back must release it before their locals go.
 */
#include "capture/ScreenshotCapture.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ax/FakeAccessibility.h"
#include "platform/prefs/FakePreferences.h"
#include "platform/screen/FakeScreen.h"
#include "platform/workspace/FakeWorkspace.h"
#include "support/Log.h"

namespace tarvo {

// The consent's constructor is private; this friend lets tests call the read functions directly,
// without the gates of capture().
struct ImageReadingConsentForTests {
  static ImageReadingConsent make() { return {}; }
};

namespace {

using screen::FakeScreen;
using screen::WindowInfo;
using Frame = WindowMatcher::Frame;

TEST(ScreenshotSizing, Examples) {
  struct Case {
    double w, h, scale, longest;
    ScreenshotCapture::PixelSize expected;
  };
  // 1200x800 at scale 2 is 2400x1600 pixels; the factor 1600/2400 gives 1600x1066.67, rounded to
  // 1067. A zero or negative side gives the square of the limit instead.
  const std::vector<Case> cases = {
      {3000, 1000, 1, 1568, {1568, 523}}, {1200, 800, 2, 1600, {1600, 1067}},
      {800, 600, 1, 1568, {800, 600}},    {800, 600, 1, 1600, {800, 600}},
      {1000, 400, 1, 1568, {1000, 400}},  {0, 500, 1, 1568, {1568, 1568}},
      {0, 500, 2, 1600, {1600, 1600}},    {-5, 500, 1, 1568, {1568, 1568}},
      {10000, 1, 1, 1568, {1568, 1}},  // rounds to 0, held at 1 pixel
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(ScreenshotCapture::sizing(c.w, c.h, c.scale, c.longest), c.expected);
  }
}

TEST(WindowMatcher, OnePointFrameMatch) {
  const std::vector<Frame> frames = {
      {0, 0, 100, 100}, {10, 10, 500, 400}, {10.5, 9.0, 501, 400}, {0, 0, 800, 600}};
  // Both the second and the third lie within one point: the earlier wins.
  EXPECT_EQ(WindowMatcher::bestMatch(frames, Frame{10.4, 9.5, 500.5, 400}, 1.0), 1u);
  // One number off by more than a point: the target is ignored, the largest wins.
  EXPECT_EQ(WindowMatcher::bestMatch(frames, Frame{10, 10, 500, 401.5}, 1.0), 3u);
  // The areas are 10000, 200000, 200400 and 480000, so without a target the last frame wins.
  EXPECT_EQ(WindowMatcher::bestMatch(frames, std::nullopt, 1.0), 3u);
  // NaN is near nothing, so this target is ignored like one that is too far off.
  EXPECT_EQ(WindowMatcher::bestMatch(frames, Frame{NAN, 10, 500, 400}, 1.0), 3u);
  // Equal areas: the earlier window is kept.
  EXPECT_EQ(WindowMatcher::bestMatch({{0, 0, 10, 10}, {5, 5, 10, 10}}, std::nullopt, 1.0), 0u);
  EXPECT_EQ(WindowMatcher::bestMatch({}, Frame{}, 1.0), std::nullopt);
}

TEST(WindowMatcher, PickKeepsTheApplicationsLayerZeroWindows) {
  // The windows that must be left out are larger than the expected ones, so a missing filter on
  // owner or layer would change the result.
  const std::vector<WindowInfo> windows = {
      {1, 7, "other app", {0, 0, 2000, 2000}, 0},
      {2, 42, "menu", {0, 0, 3000, 3000}, 25},
      {3, 42, "small", {0, 0, 100, 100}, 0},
      {4, 42, "big", {0, 0, 900, 700}, 0},
      {5, std::nullopt, "unknown owner", {0, 0, 4000, 4000}, 0},
  };
  // The result is a position in the full list, not among the two windows kept.
  EXPECT_EQ(ScreenshotCapture::pickWindow(windows, 42, std::nullopt), 3u);
  // Off by 0.5 in x and 0.9 in height, both within one point, so the small window beats the larger
  // one.
  EXPECT_EQ(ScreenshotCapture::pickWindow(windows, 42, Frame{0.5, 0, 100, 100.9}), 2u);
  // The only window is the process's own but lies on layer 25, so nothing remains to choose from.
  EXPECT_EQ(ScreenshotCapture::pickWindow({windows[1]}, 42, std::nullopt), std::nullopt);
}

TEST(ScreenshotPng, ScalingSizes) {
  struct Case {
    int width, height;
    std::optional<std::string> encoded;
  };
  // The short sides are rounded down and held at 1: for 1601x1 the height would be 0.999 and for
  // 1x4000 the width 0.4. Empty or negative sizes are refused before anything is encoded.
  const Case cases[] = {
      {3200, 1000, "PNG 1600x500"}, {1601, 1, "PNG 1600x1"}, {1600, 900, "PNG 1600x900"},
      {1000, 3200, "PNG 500x1600"}, {1, 4000, "PNG 1x1600"}, {0, 10, std::nullopt},
      {10, -1, std::nullopt},
  };
  for (const auto& c : cases) {
    screen::FakeScreen screen;
    const auto png = ScreenshotCapture::pngData(screen, screen::Image{c.width, c.height, {}}, 1600);
    EXPECT_EQ(png ? std::optional(screen::FakeScreen::text(*png)) : std::nullopt, c.encoded)
        << c.width << "x" << c.height;
  }
  // A longer side of exactly the limit is the boundary: only larger pictures are redrawn.
  screen::FakeScreen unchanged;
  ScreenshotCapture::pngData(unchanged, screen::Image{1600, 900, {}}, 1600);
  EXPECT_TRUE(unchanged.scalings().empty()) << "a picture within the limit is not redrawn";
  screen::FakeScreen failing;
  failing.failEncoding = true;
  EXPECT_FALSE(ScreenshotCapture::pngData(failing, screen::Image{10, 10, {}}, 1600));
}

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace->setFrontmost(RunningApplication{"org.example.Draw", "Draw", 42});
    // The front-most window is the small one and the largest lies behind it, so a test can tell
    // from the title which rule made the choice.
    screen->windows = std::vector<WindowInfo>{
        {1, 42, "Palette", {0, 0, 300, 300}, 0},
        {2, 42, "Drawing", {100, 50, 3000, 1000}, 0},
    };
  }

  // The focused-window lookup gets 60 seconds, so a slow machine does not cut it and change the
  // chosen window. The pointers are shared, so later changes to the fakes are seen through
  // services made earlier.
  ScreenServices services() { return {screen, accessibility, workspace, 60.0}; }

  std::shared_ptr<FakePreferenceDomain> prefs = std::make_shared<FakePreferenceDomain>();
  std::shared_ptr<FakeScreen> screen = std::make_shared<FakeScreen>();
  std::shared_ptr<ax::FakeAccessibility> accessibility = std::make_shared<ax::FakeAccessibility>();
  std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
};

TEST_F(ScreenshotTest, PreferenceGatesBeforePermission) {
  struct Case {
    std::optional<nlohmann::json> stored;
    bool enabled;
  };
  // Covers the reading of the preference: absent is on, the text "YES" reads as true, and an
  // object has no boolean reading and is off.
  for (const auto& c : std::vector<Case>{{std::nullopt, true},
                                         {false, false},
                                         {true, true},
                                         {"YES", true},
                                         {nlohmann::json::object(), false}}) {
    SCOPED_TRACE(c.stored ? c.stored->dump() : "absent");
    if (c.stored) {
      prefs->set(kReadScreensAsImagesKey, *c.stored);
    } else {
      prefs->remove(kReadScreensAsImagesKey);
    }
    EXPECT_EQ(ScreenshotCapture::imageReadingEnabled(*prefs), c.enabled);
  }

  prefs->set(kReadScreensAsImagesKey, false);
  int permissionChecks = 0, reads = 0;
  ScreenshotCapture reader(
      *prefs, [&] { return ++permissionChecks, true; },
      [&](ImageReadingConsent, PictureSteps&) -> std::optional<Capture> {
        ++reads;
        return Capture{};
      });
  EXPECT_FALSE(reader.capture(Seconds(5)));
  // The preference is off, so the reader must stop before asking about the permission.
  EXPECT_EQ(permissionChecks, 0);

  // With the preference absent again, the first gate opens and the refusal comes from the
  // permission: one check, still no read.
  prefs->remove(kReadScreensAsImagesKey);
  ScreenshotCapture refused(
      *prefs, [&] { return ++permissionChecks, false; },
      [&](ImageReadingConsent, PictureSteps&) -> std::optional<Capture> {
        ++reads;
        return Capture{};
      });
  EXPECT_FALSE(refused.capture(Seconds(5)));
  EXPECT_EQ(permissionChecks, 1);
  EXPECT_EQ(reads, 0);
  // The reader made while the preference was off now reads, because the switch is looked up at
  // every capture and not kept from construction.
  EXPECT_TRUE(reader.capture(Seconds(5)));
  EXPECT_EQ(reads, 1);
}

TEST_F(ScreenshotTest, BudgetOfZeroGivesNothingUnlessTheReadWasFirst) {
  std::mutex m;
  std::condition_variable cv;
  bool released = false, done = false;
  // The read blocks until the test releases it, so it cannot finish first and the zero budget must
  // run out.
  ScreenshotCapture reader(
      *prefs, [] { return true; },
      [&](ImageReadingConsent, PictureSteps&) -> std::optional<Capture> {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return released; });
        done = true;
        // Notified with the mutex still held, so the test cannot wake, return and destroy the
        // condition variable while this call is using it.
        cv.notify_all();
        return Capture{};
      });
  EXPECT_FALSE(reader.capture(Seconds(0)));
  std::unique_lock lock(m);
  released = true;
  cv.notify_all();
  // The worker refers to the test's locals, so the test must not return before the read has come
  // through.
  cv.wait(lock, [&] { return done; });
}

TEST_F(ScreenshotTest, APictureCutByItsBudgetLogsItsStepsOnceItsWorkEnds) {
  std::mutex m;
  std::vector<std::string> lines;
  log::setEnabledCategories(log::bit(log::Category::capture));
  // The sink can be called from the worker as well as from the test's thread, so the lines are
  // guarded by the mutex.
  log::setSink([&](log::Category, std::string_view line) {
    std::lock_guard lock(m);
    lines.emplace_back(line);
  });
  // Lines naming these steps: an earlier test's late worker may log a cut of its own meanwhile.
  auto linesWith = [&](const std::string& steps) {
    std::lock_guard lock(m);
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(steps) != std::string::npos; });
  };
  std::condition_variable cv;
  bool released = false;
  ScreenshotCapture slow(
      *prefs, [] { return true; },
      [&](ImageReadingConsent, PictureSteps& steps) -> std::optional<Capture> {
        steps.note(PictureSteps::Step::frontWindow, 3);
        steps.note(PictureSteps::Step::windowList, 475);
        // This lock ends with the read, and finished() runs only afterwards, so the sink can take
        // the same mutex when the line is written.
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return released; });
        return Capture{};
      });
  // 0.05 seconds is the "50 ms" looked for in the line below.
  EXPECT_FALSE(slow.capture(Seconds(0.05)));
  EXPECT_EQ(linesWith("window list 475 ms"), 0) << "the steps are written once the work has ended";
  {
    // Changed under the mutex, so that the worker cannot miss it between testing the flag and
    // going to sleep.
    std::lock_guard lock(m);
    released = true;
  }
  cv.notify_all();
  // capture() returned long before the worker ends, so there is nothing to join: the test polls
  // for the line, for at most ten seconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until && linesWith("window list 475 ms") == 0) {
  }

  ScreenshotCapture quick(
      *prefs, [] { return true; },
      [&](ImageReadingConsent, PictureSteps& steps) -> std::optional<Capture> {
        steps.note(PictureSteps::Step::windowList, 1);
        return Capture{};
      });
  // The read finishes before the waiter leaves, so no budget is recorded and no line follows.
  EXPECT_TRUE(quick.capture(Seconds(30)));
  EXPECT_EQ(linesWith("window list 1 ms"), 0) << "a picture in time writes nothing";
  ASSERT_EQ(linesWith("window list 475 ms"), 1);
  // The sink refers to this test's locals, so it is removed before they go; the lines are read
  // without the mutex only after that.
  log::setSink({});
  log::setEnabledCategories(0);
  const std::string line = *std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("window list 475 ms") != std::string::npos;
  });
  EXPECT_NE(line.find("cut by its 50 ms budget"), std::string::npos) << line;
  // The steps appear in the order of the enum, joined by commas, with steps that were not noted
  // left out.
  EXPECT_NE(line.find("front window 3 ms, window list 475 ms"), std::string::npos) << line;
}

TEST_F(ScreenshotTest, AWindowNoOneCanNameTheProcessOfIsPicturedWhenActive) {
  // Without trust the accessibility lookup gives no frame, so only the active window can lead to a
  // picture here.
  accessibility->trusted = false;
  // Process 0 stands for an application whose process is unknown, which opens the branch that
  // looks for an active window without an owner.
  workspace->setFrontmost(RunningApplication{"tk", "Tk", 0});
  screen->windows = std::vector<WindowInfo>{
      {7, 42, "Drawing", {0, 0, 3000, 1000}, 0},
      {8, std::nullopt, "IDLE Shell", {0, 0, 600, 400}, 0},
      {9, std::nullopt, "a tooltip", {0, 0, 80, 20}, 200},
  };
  struct Case {
    std::optional<std::uint64_t> active;
    std::optional<std::string> title;
  };
  for (const Case& c : std::vector<Case>{
           {8, "IDLE Shell"},
           {7, std::nullopt},  // another process's window is not this one's
           {9, std::nullopt},  // nor is a window above the normal layer
           {std::nullopt, std::nullopt},
       }) {
    SCOPED_TRACE(c.active ? std::to_string(*c.active) : "none active");
    screen->active = c.active;
    auto capture = ScreenshotCapture::readFrontWindow(services(), ImageReadingConsentForTests::make());
    // With no active window, the choice falls through to pickWindow(), which finds no window for
    // process 0 and gives nothing.
    EXPECT_EQ(capture ? std::optional(capture->windowTitle) : std::nullopt, c.title);
  }
}

TEST_F(ScreenshotTest, ReadFrontWindowTakesTheLargestWindowAsJpeg) {
  accessibility->trusted = false;  // no focused-window lookup: the largest window
  auto capture = ScreenshotCapture::readFrontWindow(services(), ImageReadingConsentForTests::make());
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->path, CapturePath::screenshot);
  EXPECT_EQ(capture->appName, "Draw");
  EXPECT_EQ(capture->bundleID, "org.example.Draw");
  EXPECT_EQ(capture->windowTitle, "Drawing");
  EXPECT_FALSE(capture->text);
  EXPECT_FALSE(capture->url);
  ASSERT_TRUE(capture->imageJPEG);
  // 3000x1000 is shrunk by 1568/3000, which makes the height 522.67, rounded to 523.
  EXPECT_EQ(FakeScreen::text(*capture->imageJPEG), "JPEG 1568x523 q0.8");
  // The screen was asked once, for window 2, and already at the final size.
  EXPECT_EQ(screen->shots(), (std::vector<FakeScreen::Shot>{{2, 1568, 523}}));
}

TEST_F(ScreenshotTest, FocusedWindowFrameChoosesTheWindow) {
  auto app = accessibility->addApplication(42);
  auto palette = accessibility->newElement("palette");
  // Half a point away from the listed frame in x and in height, so the match needs the tolerance
  // of one point.
  palette->setFrame(0.5, 0, 300, 299.5);
  app->set(ax::kFocusedWindow, ax::ElementRef(palette));
  EXPECT_EQ(ScreenshotCapture::axFocusedWindowFrame(*accessibility, 42), (Frame{0.5, 0, 300, 299.5}));
  // Both elements must get the limit, since each is queried on its own.
  EXPECT_FLOAT_EQ(app->messagingTimeout(), 0.1f);
  EXPECT_FLOAT_EQ(palette->messagingTimeout(), 0.1f);

  auto capture = ScreenshotCapture::readFrontWindow(services(), ImageReadingConsentForTests::make());
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->windowTitle, "Palette");
  // The size comes from the window list's 300x300 frame, not from the 299.5 that accessibility
  // reported.
  EXPECT_EQ(FakeScreen::text(*capture->imageJPEG), "JPEG 300x300 q0.8");
}

TEST_F(ScreenshotTest, AnApplicationTooBusyToAnswerStillHasItsFocusedWindowPictured) {
  // The application's accessibility bus never answers in time; the window system names its window.
  auto app = accessibility->addApplication(42);
  auto palette = accessibility->newElement("palette");
  palette->setFrame(0, 0, 300, 300);
  app->set(ax::kFocusedWindow, ax::ElementRef(palette));
  app->setDelay(30);
  // Window 1 belongs to the application, so the choice is made before accessibility is reached.
  screen->active = 1;
  auto capture = ScreenshotCapture::live(*prefs, services()).capture(Seconds(30));
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->windowTitle, "Palette") << "the focused window, not the largest";
  EXPECT_EQ(accessibility->applicationRequests(), 0) << "the busy application was not asked";

  screen->active = 5;  // another application's window: the accessibility lookup decides
  app->setDelay(0);
  EXPECT_EQ(ScreenshotCapture::live(*prefs, services()).capture(Seconds(30))->windowTitle, "Palette");
  // The one request comes from the second capture; the first made none.
  EXPECT_EQ(accessibility->applicationRequests(), 1);
}

TEST_F(ScreenshotTest, AimedReaderPicturesTheFrontWindowOfAnApplicationBehind) {
  workspace->setFrontmost(RunningApplication{"com.example.Assistant", "Assistant", 7});
  workspace->setRunning({{"com.example.Assistant", "Assistant", 7}, {"org.example.Draw", "Draw", 42}});
  // The list runs front to back: the assistant's window, then the palette, then the larger
  // drawing.
  screen->windows = std::vector<WindowInfo>{
      {5, 7, "Chat", {0, 0, 800, 600}, 0},
      {1, 42, "Palette", {0, 0, 300, 300}, 0},
      {2, 42, "Drawing", {100, 50, 3000, 1000}, 0},
  };
  auto capture = ScreenshotCapture::live(*prefs, services(), 42).capture(Seconds(30));
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->appName, "Draw");
  EXPECT_EQ(capture->bundleID, "org.example.Draw");
  EXPECT_EQ(capture->windowTitle, "Palette") << "the front-most of its windows, not the largest";
  // 300x300 is below the limit, so it is pictured unscaled.
  EXPECT_EQ(screen->shots(), (std::vector<FakeScreen::Shot>{{1, 300, 300}}));
  EXPECT_EQ(accessibility->applicationRequests(), 0) << "no focused window to look for";

  EXPECT_EQ(ScreenshotCapture::live(*prefs, services()).capture(Seconds(30))->appName, "Assistant")
      << "a press still pictures the front";
  // Process 99 is not among the running applications, so the read stops before any window is
  // listed.
  EXPECT_FALSE(ScreenshotCapture::live(*prefs, services(), 99).capture(Seconds(30))) << "no such process";
}

// Breaks one stage at a time and restores it before the next, so that each failure is seen alone.
TEST_F(ScreenshotTest, FailuresGiveNothing) {
  auto consent = ImageReadingConsentForTests::make();
  accessibility->trusted = false;

  workspace->setFrontmost(std::nullopt);
  EXPECT_FALSE(ScreenshotCapture::readFrontWindow(services(), consent));
  // The names are left empty for the rest of the test, which the last capture shows to be no
  // failure.
  workspace->setFrontmost(RunningApplication{"", "", 42});

  screen->permitted = false;
  EXPECT_FALSE(ScreenshotCapture::readFrontWindow(services(), consent));
  // The permission is checked before the window list is requested.
  EXPECT_EQ(screen->listRequests(), 0);
  screen->permitted = true;

  screen->failEncoding = true;
  EXPECT_FALSE(ScreenshotCapture::readFrontWindow(services(), consent));
  screen->failEncoding = false;

  screen->failPictures = true;
  EXPECT_FALSE(ScreenshotCapture::readFrontWindow(services(), consent));
  screen->failPictures = false;

  auto saved = screen->windows;
  screen->windows = std::nullopt;
  EXPECT_FALSE(ScreenshotCapture::readFrontWindow(services(), consent));
  screen->windows = saved;

  // With everything restored the same call succeeds, so the refusals above came from the stages
  // that were broken.
  auto capture = ScreenshotCapture::readFrontWindow(services(), consent);
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->appName, "");
  EXPECT_EQ(capture->bundleID, "");
}

TEST_F(ScreenshotTest, WindowImageUsesThePixelScaleAndPng) {
  accessibility->trusted = false;
  screen->scale = 2;
  screen->windows = std::vector<WindowInfo>{{9, 42, "Doc", {0, 0, 1200, 800}, 0}};
  auto png = ScreenshotCapture::windowImage(services(), 42);
  ASSERT_TRUE(png);
  // At scale 2 the window has 2400x1600 pixels, brought down to the limit of 1600. The PNG step
  // then finds nothing left to shrink.
  EXPECT_EQ(FakeScreen::text(*png), "PNG 1600x1067");
  EXPECT_FALSE(ScreenshotCapture::windowImage(services(), 77));  // no window of that process

  screen->windows = std::vector<WindowInfo>{{9, 42, "Doc", {0, 0, 0, 800}, 0}};
  screen->scale = 0.5;  // below 1 counts as 1
  EXPECT_TRUE(ScreenshotCapture::windowImage(services(), 42));
  // A width of zero has no proportions to keep, so the square of the limit is requested.
  EXPECT_EQ(screen->shots().back(), (FakeScreen::Shot{9, 1600, 1600}));
}

TEST_F(ScreenshotTest, RequestAccessAsksTheScreen) {
  screen->permitted = false;
  screen->grantOnRequest = true;
  // The answer is what the screen reports for the request itself; here the fake grants it.
  EXPECT_TRUE(ScreenshotCapture::requestAccess(*screen));
  EXPECT_EQ(screen->requests(), 1);
}

TEST_F(ScreenshotTest, LiveReaderRunsEndToEnd) {
  accessibility->trusted = false;
  // Goes through both gates and the worker thread, with 30 seconds so that the timeout does not
  // decide the result.
  auto capture = ScreenshotCapture::live(*prefs, services()).capture(Seconds(30));
  ASSERT_TRUE(capture);
  EXPECT_EQ(FakeScreen::text(*capture->imageJPEG), "JPEG 1568x523 q0.8");
}

}  // namespace
}  // namespace tarvo
