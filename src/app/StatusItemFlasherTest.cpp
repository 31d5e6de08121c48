/*
 * Drives the flasher with a manually advanced clock and a button that records the name of each
 * image it receives, so whole glyph sequences can be compared without waiting.
 */
#include "app/StatusItemFlasher.h"

#include <gtest/gtest.h>

#include "platform/bundle/Bundle.h"

namespace tarvo {
namespace {

struct RecordingButton final : StatusItemButton {
  std::vector<std::string> shown;
  void setImage(const MenuBarImage& image) override { shown.push_back(image.name); }
};

TEST(StatusItemFlasher, NewerFlashKeepsItsFullHold) {
  ManualScheduler scheduler;
  RecordingButton button;
  StatusItemFlasher flasher([&] { return &button; }, &scheduler);
  // Looked up at run time, because the names depend on whether the bundle images are found.
  const std::string resting = restingGlyph().name, success = successGlyph().name,
                    warning = warningGlyph()->name;

  flasher.flashSuccess();
  scheduler.advance(Seconds(0.99));
  EXPECT_EQ(button.shown, (std::vector<std::string>{success}));
  scheduler.advance(Seconds(0.02));
  EXPECT_EQ(button.shown, (std::vector<std::string>{success, resting}));

  button.shown.clear();
  flasher.flashWarning();
  scheduler.advance(Seconds(0.5));
  flasher.flashSuccess();
  // The success began at 0.5 s, so its reset is due at 1.5 s: nothing new at 1.49 s, the resting
  // glyph at 1.51 s.
  scheduler.advance(Seconds(0.99));
  EXPECT_EQ(button.shown, (std::vector<std::string>{warning, success}));
  scheduler.advance(Seconds(0.02));
  EXPECT_EQ(button.shown, (std::vector<std::string>{warning, success, resting}));

  button.shown.clear();
  flasher.flashWarning();
  scheduler.advance(Seconds(1));
  flasher.flashWarning();
  // The clock reaches 2.99 s, past the first warning's reset at 2 s, so a reset left uncancelled
  // would show here as a third entry.
  scheduler.advance(Seconds(1.99));
  EXPECT_EQ(button.shown, (std::vector<std::string>{warning, warning}));
  scheduler.advance(Seconds(0.02));
  EXPECT_EQ(button.shown.back(), resting);
}

// With a null button neither the flash nor the reset sets an image, yet the timer is still created
// and runs at 2 s.
TEST(StatusItemFlasher, NoButtonStillSchedulesAHarmlessReset) {
  ManualScheduler scheduler;
  StatusItemFlasher flasher([] { return nullptr; }, &scheduler);
  flasher.flashWarning();
  EXPECT_EQ(scheduler.pending(), 1u);
  EXPECT_EQ(scheduler.advance(Seconds(2)), 1);
}

TEST(StatusItemFlasher, GlyphFallbacksWithoutBundleImages) {
  // Points the lookup at a folder meant not to exist, so the glyph functions must use their
  // fallbacks.
  bundle::setResourcesDirectoryForTests(std::filesystem::temp_directory_path() / "no-such-bundle");
  EXPECT_EQ(restingGlyph().kind, MenuBarImage::Kind::theme);
  EXPECT_EQ(successGlyph(), restingGlyph());
  bundle::setResourcesDirectoryForTests({});
}

}  // namespace
}  // namespace tarvo
