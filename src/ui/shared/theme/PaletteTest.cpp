/*
 * Checks the Palette accessors by resolving their colours in both appearances. Opaque colours are
 * compared exactly from a table, the translucent hairline by colour and alpha apart, and two
 * accessors are called twice to show that they return the same object.
 */
#include "ui/shared/theme/Palette.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

struct Expected {
  const char* name;
  // Holds the accessor itself, so the colour is fetched by a call, as other callers fetch it.
  const AppearanceColor& (*colour)();
  QRgb light;
  QRgb dark;
};

TEST(Palette, OpaqueColoursHaveTheirLightAndDarkValues) {
  const Expected table[] = {
      {"accent", Palette::accent, 0xF04E6E, 0xF04E6E},
      {"onAccent", Palette::onAccent, 0x2A1420, 0x2A1420},
      {"secondaryText", Palette::secondaryText, 0x5F5A53, 0xA8A29A},
      {"tertiaryText", Palette::tertiaryText, 0x6B665F, 0xA8A29A},
      {"error", Palette::error, 0xB3261E, 0xFF6B63},
      {"good", Palette::good, 0x14682E, 0x6FD38F},
      {"caution", Palette::caution, 0x8A4A00, 0xFFB454},
      {"subtle", Palette::subtle, 0x55504A, 0xC4BEB6},
      {"cardBackground", Palette::cardBackground, 0xFFFFFF, 0x2B2B2D},
  };
  for (const auto& row : table) {
    for (const auto& [appearance, rgb] :
         {std::pair{Appearance::light, row.light}, std::pair{Appearance::dark, row.dark}}) {
      const QColor c = resolve(row.colour(), appearance);
      // The expected value is given alpha 255, so a translucent colour fails even when its red,
      // green and blue are right.
      EXPECT_EQ(c.rgba(), qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), 255))
          << row.name << (appearance == Appearance::dark ? " dark" : " light");
    }
  }
}

TEST(Palette, HairlineIsTranslucentBlackInLightAndWhiteInDark) {
  const QColor light = resolve(Palette::hairline(), Appearance::light);
  const QColor dark = resolve(Palette::hairline(), Appearance::dark);
  // rgb() leaves the alpha out, so it needs its own check.
  EXPECT_EQ(light.rgb(), qRgb(0, 0, 0));
  EXPECT_NEAR(light.alphaF(), 0.12, 0.002);
  EXPECT_EQ(dark.rgb(), qRgb(255, 255, 255));
  EXPECT_NEAR(dark.alphaF(), 0.14, 0.002);
}

TEST(Palette, EachColourIsBuiltOnce) {
  // Compares addresses, since two equal copies would pass a comparison by value.
  EXPECT_EQ(&Palette::cardBackground(), &Palette::cardBackground());
  EXPECT_EQ(&Palette::hairline(), &Palette::hairline());
}

}  // namespace
}  // namespace tarvo
