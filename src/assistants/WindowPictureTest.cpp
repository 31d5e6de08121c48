#include "assistants/WindowPicture.h"

#include <gtest/gtest.h>

#include "platform/prefs/FakePreferences.h"
#include "platform/screen/FakeScreen.h"

namespace tarvo {
namespace {

const std::string kOwn = "com.tarvoai.mac";

struct PictureSetup {
  bool imageReading = true;
  bool permitted = true;
  std::vector<RunningApplication> running = {{"org.gnome.TextEditor", "Text Editor", 20}};
  std::optional<Bytes> png = Bytes{'p', 'n', 'g'};
  std::vector<int> pictured;

  WindowPictureEnvironment environment() {
    return {[this] { return imageReading; }, [this] { return permitted; }, [this] { return running; },
            [this](int pid) {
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
  FakePreferences prefs;
  prefs.install();
  EXPECT_TRUE(WindowPicture::isEnabled());
  prefs.standard()->set(kWindowPictureEnabledKey, false);
  EXPECT_FALSE(WindowPicture::isEnabled());
  prefs.standard()->set(kWindowPictureEnabledKey, true);
  EXPECT_TRUE(WindowPicture::isEnabled());
  Preferences::resetForTests();
}

TEST(WindowPictureTest, ReadinessTestsImageReadingFirst) {
  PictureSetup s;
  s.imageReading = false;
  s.permitted = false;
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
    EXPECT_EQ(s.take(c.app, c.history), std::unexpected(c.error));
  }
}

TEST(WindowPictureTest, PngScalingSizes) {
  struct Case {
    int width, height;
    std::optional<std::string> encoded;
  };
  const Case cases[] = {
      {3200, 1000, "PNG 1600x500"}, {1601, 1, "PNG 1600x1"}, {1600, 900, "PNG 1600x900"},
      {1000, 3200, "PNG 500x1600"}, {1, 4000, "PNG 1x1600"}, {0, 10, std::nullopt},
      {10, -1, std::nullopt},
  };
  for (const auto& c : cases) {
    screen::FakeScreen screen;
    const auto png = WindowPicture::pngData(screen, screen::Image{c.width, c.height, {}}, 1600);
    EXPECT_EQ(png ? std::optional(screen::FakeScreen::text(*png)) : std::nullopt, c.encoded)
        << c.width << "x" << c.height;
  }
  screen::FakeScreen unchanged;
  WindowPicture::pngData(unchanged, screen::Image{1600, 900, {}}, 1600);
  EXPECT_TRUE(unchanged.scalings().empty()) << "a picture within the limit is not redrawn";
  screen::FakeScreen failing;
  failing.failEncoding = true;
  EXPECT_FALSE(WindowPicture::pngData(failing, screen::Image{10, 10, {}}, 1600));
}

}  // namespace
}  // namespace tarvo
