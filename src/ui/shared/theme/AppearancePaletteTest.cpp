/*
 * Checks that each built palette is classified as the appearance it was built for, and that the
 * environment variable selects the application palette. The second test changes the process
 * environment and the application palette, so its steps depend on their order.
 */
#include "ui/shared/theme/AppearancePalette.h"

#include <cstdlib>

#include <QApplication>

#include <gtest/gtest.h>

#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

TEST(AppearancePalette, PaletteReadsAsItsAppearance) {
  testing::guiTestApp();
  for (const auto a : {Appearance::light, Appearance::dark}) {
    const QPalette palette = paletteFor(a);
    EXPECT_EQ(appearanceOf(palette), a);
    // Text stays readable on the field background.
    EXPECT_GT(std::abs(palette.color(QPalette::Text).lightness() - palette.color(QPalette::Base).lightness()),
              128);
  }
}

TEST(AppearancePalette, EnvironmentPicksTheApplicationPalette) {
  testing::guiTestApp();
  const QPalette saved = QApplication::palette();
  struct Row {
    const char* value;
    Appearance expected;
  };
  QApplication::setPalette(paletteFor(Appearance::light));
  // Each row starts from the palette the row before left: "dark" must replace light, "light" must
  // undo dark, and "sepia" must leave that light one in place.
  for (const auto& row :
       {Row{"dark", Appearance::dark}, Row{"light", Appearance::light}, Row{"sepia", Appearance::light}}) {
    setenv("TARVO_APPEARANCE", row.value, 1);
    installEnvironmentPalette();
    EXPECT_EQ(appearanceOf(QApplication::palette()), row.expected) << row.value;
    EXPECT_EQ(currentAppearance(), row.expected) << row.value;
  }
  // Unset or unknown: the desktop's palette is left alone.
  QApplication::setPalette(paletteFor(Appearance::dark));
  unsetenv("TARVO_APPEARANCE");
  installEnvironmentPalette();
  EXPECT_EQ(appearanceOf(QApplication::palette()), Appearance::dark);
  // The palette outlives this test, so later ones need it back.
  QApplication::setPalette(saved);
}

}  // namespace
}  // namespace tarvo
