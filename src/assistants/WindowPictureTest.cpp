/*
 * Checks the readiness test, the target choice and the refusals of the window picture without a
 * real screen or workspace. A PictureSetup stands in for the machine: its environment() wraps the
 * fields in callbacks, and its take() runs WindowPicture::take with a fixed frontmost and own
 * bundle id. The callbacks read the fields when called, so a test can change a field between two
 * calls and the next call sees it. The defaults describe a picture that succeeds, and a refusal is
 * made by spoiling one or two of them.
 */
#include "assistants/WindowPicture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/prefs/FakePreferences.h"

namespace tarvo {
namespace {

const std::string kOwn = "com.tarvoai.mac";

struct PictureSetup {
  bool imageReading = true;
  bool permitted = true;
  // Bundle id and process id match the default history entry in take(), so verification passes
  // unless a test changes one side.
  std::vector<RunningApplication> running = {{"org.gnome.TextEditor", "Text Editor", 20}};
  std::optional<Bytes> png = Bytes{'p', 'n', 'g'};
  std::vector<int> pictured;

  // The callbacks hold `this`, so an environment must not be used after its setup is gone.
  WindowPictureEnvironment environment() {
    return {[this] { return imageReading; }, [this] { return permitted; }, [this] { return running; },
            [this](int pid) {
              // Recorded before the bytes are returned, so `pictured` also holds requests that
              // yield no picture.
              pictured.push_back(pid);
              return png;
            }};
  }
  WindowPictureOutcome take(std::optional<std::string> app,
                            std::vector<AppActivation> history = {{"org.gnome.TextEditor", 20, {}}}) {
    return WindowPicture::take(environment(), app, history, std::string("com.assistant"), kOwn);
  }
};

TEST(WindowPictureTest, IsEnabledUnlessWrittenFalse) {
  FakePreferenceDomain prefs;
  EXPECT_TRUE(WindowPicture::isEnabled(prefs));
  prefs.set(kWindowPictureEnabledKey, false);
  EXPECT_FALSE(WindowPicture::isEnabled(prefs));
  prefs.set(kWindowPictureEnabledKey, true);
  EXPECT_TRUE(WindowPicture::isEnabled(prefs));
}

TEST(WindowPictureTest, ReadinessTestsImageReadingFirst) {
  PictureSetup s;
  s.imageReading = false;
  s.permitted = false;
  // Both conditions fail here, so the result shows which one is tested first.
  EXPECT_EQ(WindowPicture::readiness(s.environment()), WindowPictureError::screenReadingOff);
  EXPECT_EQ(s.take(std::nullopt), std::unexpected(WindowPictureError::screenReadingOff));
  s.imageReading = true;
  EXPECT_EQ(WindowPicture::readiness(s.environment()), WindowPictureError::noScreenRecording);
  s.permitted = true;
  EXPECT_EQ(WindowPicture::readiness(s.environment()), std::nullopt);
}

TEST(WindowPictureTest, TakesThePictureOfTheVerifiedTarget) {
  PictureSetup s;
  EXPECT_EQ(s.take(std::nullopt), (WindowPictureResult{Bytes{'p', 'n', 'g'}, "Text Editor"}));
  EXPECT_EQ(s.take(std::string("Text Editor")), (WindowPictureResult{Bytes{'p', 'n', 'g'}, "Text Editor"}));
  // One entry per take: without an app name and with the matching one, the same process was
  // pictured.
  EXPECT_EQ(s.pictured, (std::vector<int>{20, 20}));
}

TEST(WindowPictureTest, RefusalTable) {
  struct Case {
    const char* label;
    std::vector<RunningApplication> running;
    std::vector<AppActivation> history;
    std::optional<std::string> app;
    std::optional<Bytes> png;
    WindowPictureError error;
  };
  // The last entry is the most recent: the target is the editor with process id 20, never the
  // terminal with 30. That is why "target quit, older one running" expects noTarget although
  // process 30 still runs.
  const std::vector<AppActivation> older = {{"org.gnome.Terminal", 30, {}}, {"org.gnome.TextEditor", 20, {}}};
  const Case cases[] = {
      {"empty history",
       {{"org.gnome.TextEditor", "Text Editor", 20}},
       {},
       std::nullopt,
       Bytes{1},
       WindowPictureError::noTarget},
      {"target quit, older one running",
       {{"org.gnome.Terminal", "Terminal", 30}},
       older,
       std::nullopt,
       Bytes{1},
       WindowPictureError::noTarget},
      {"pid reused",
       {{"org.other.App", "Other", 20}},
       older,
       std::nullopt,
       Bytes{1},
       WindowPictureError::noTarget},
      {"no bundle id now",
       {{"", "Text Editor", 20}},
       older,
       std::nullopt,
       Bytes{1},
       WindowPictureError::noTarget},
      {"empty app name given",
       {{"org.gnome.TextEditor", "Text Editor", 20}},
       older,
       std::string(""),
       Bytes{1},
       WindowPictureError::captureNotFrontmost},
      {"letter case differs",
       {{"org.gnome.TextEditor", "Text Editor", 20}},
       older,
       std::string("text editor"),
       Bytes{1},
       WindowPictureError::captureNotFrontmost},
      {"no bytes",
       {{"org.gnome.TextEditor", "Text Editor", 20}},
       older,
       std::nullopt,
       std::nullopt,
       WindowPictureError::unavailable},
      {"empty bytes",
       {{"org.gnome.TextEditor", "Text Editor", 20}},
       older,
       std::nullopt,
       Bytes{},
       WindowPictureError::unavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PictureSetup s;
    s.running = c.running;
    s.png = c.png;
    // An empty app name is a given name that matches nothing, unlike nullopt, which skips the
    // comparison. Empty bytes count as no picture, just like nullopt.
    EXPECT_EQ(s.take(c.app, c.history), std::unexpected(c.error));
  }
}

}  // namespace
}  // namespace tarvo
