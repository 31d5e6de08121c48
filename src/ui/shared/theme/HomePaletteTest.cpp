/*
 * Checks the light and dark value of the HomePalette colours listed in its table. Each row goes
 * through resolve once per appearance, so a swapped pair or a mistyped digit fails under the
 * colour's name.
 */
#include "ui/shared/theme/HomePalette.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(HomePaletteTest, EveryColourInBothAppearances) {
  struct Case {
    const char* name;
    // A reference, so the row looks at the palette's own object and not a copy.
    const AppearanceColor& colour;
    QRgb light;
    QRgb dark;
  };
  const Case cases[] = {
      {"pageBackground", HomePalette::pageBackground, 0xF7F6F3, 0x1C1B19},
      {"cardFill", HomePalette::cardFill, 0xFFFFFF, 0x262421},
      {"border", HomePalette::border, 0xDDDAD3, 0x3A3733},
      {"text", HomePalette::text, 0x1B1917, 0xF2EFE9},
      {"secondaryText", HomePalette::secondaryText, 0x5F5A53, 0xA8A29A},
      {"controlFill", HomePalette::controlFill, 0xEFEDE8, 0x2E2B28},
      {"accent", HomePalette::accent, 0xF04E6E, 0xF04E6E},
      {"accentPressed", HomePalette::accentPressed, 0xF2637F, 0xF2637F},
      {"onAccent", HomePalette::onAccent, 0x2A1420, 0x2A1420},
      {"badgeGlyph", HomePalette::badgeGlyph, 0xFFF9EE, 0xFFF9EE},
      {"link", HomePalette::link, 0x0B57C4, 0x7DB2FF},
      {"destructive", HomePalette::destructive, 0xB3261E, 0xFF6B63},
      {"warningGlyph", HomePalette::warningGlyph, 0xE08A00, 0xFFA21F},
      {"warningText", HomePalette::warningText, 0x8A4B00, 0xFFB86B},
  };
  for (const Case& c : cases) {
    // rgba() carries alpha in its top byte, while the table holds only 0xRRGGBB. Setting that byte
    // also checks opacity: 0xF7F6F3 becomes 0xFFF7F6F3.
    EXPECT_EQ(resolve(c.colour, Appearance::light).rgba(), 0xFF000000 | c.light) << c.name;
    EXPECT_EQ(resolve(c.colour, Appearance::dark).rgba(), 0xFF000000 | c.dark) << c.name;
  }
}

}  // namespace
}  // namespace tarvo
