/*
 * Checks the constants in Theme by resolving them in both appearances. Opaque colours go through
 * tables and expectOpaque, and translucent ones are compared by channel and against what Qt builds
 * itself. One further test compares addresses, to show that the home and sign-in looks name the
 * same shared objects.
 */
#include "ui/shared/theme/Theme.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

struct Expected {
  const char* name;
  // Bound to the constant itself, so filling the table copies no colour.
  const AppearanceColor& colour;
  QRgb light;
  QRgb dark;
};

// Resolves one row in each appearance. EXPECT_EQ does not stop the test, so one run reports every
// wrong colour, with its name and appearance.
void expectOpaque(const Expected& row) {
  for (const auto& [appearance, rgb] :
       {std::pair{Appearance::light, row.light}, std::pair{Appearance::dark, row.dark}}) {
    const QColor c = resolve(row.colour, appearance);
    // The row's values carry no alpha, so 255 is added and opacity is checked as well: 0xB3261E is
    // expected as 179, 38, 30, 255.
    EXPECT_EQ(c.rgba(), qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), 255))
        << row.name << (appearance == Appearance::dark ? " dark" : " light");
  }
}

TEST(Theme, SignInColoursHaveTheirLightAndDarkValues) {
  const Expected table[] = {
      {"accent", Theme::signIn::accent, 0xF04E6E, 0xF04E6E},
      {"onAccent", Theme::signIn::onAccent, 0x2A1420, 0x2A1420},
      {"secondaryText", Theme::signIn::secondaryText, 0x5F5A53, 0xA8A29A},
      {"tertiaryText", Theme::signIn::tertiaryText, 0x6B665F, 0xA8A29A},
      {"error", Theme::signIn::error, 0xB3261E, 0xFF6B63},
      {"good", Theme::signIn::good, 0x14682E, 0x6FD38F},
      {"caution", Theme::signIn::caution, 0x8A4A00, 0xFFB454},
      {"subtle", Theme::signIn::subtle, 0x55504A, 0xC4BEB6},
      {"cardBackground", Theme::signIn::cardBackground, 0xFFFFFF, 0x2B2B2D},
  };
  for (const auto& row : table) expectOpaque(row);
}

TEST(Theme, HairlineIsTranslucentBlackInLightAndWhiteInDark) {
  const QColor light = resolve(Theme::signIn::hairline, Appearance::light);
  const QColor dark = resolve(Theme::signIn::hairline, Appearance::dark);
  EXPECT_EQ(light.rgb(), qRgb(0, 0, 0));
  // Alpha is stored in 16 bits, so 0.12 comes back as 7864 / 65535, slightly under 0.12; hence the
  // tolerance.
  EXPECT_NEAR(light.alphaF(), 0.12, 0.002);
  EXPECT_EQ(dark.rgb(), qRgb(255, 255, 255));
  EXPECT_NEAR(dark.alphaF(), 0.14, 0.002);
  // Channel for channel what QColor::fromRgbF makes, so a picture drawn with it does not move.
  EXPECT_EQ(light, QColor::fromRgbF(0, 0, 0, 0.12f));
  // QColor equality compares the stored 16-bit channels, with no tolerance: 0.85 * 65535 =
  // 55704.75 has to be rounded to 55705, as Qt does.
  EXPECT_EQ(resolve(Theme::system::label, Appearance::dark), QColor::fromRgbF(1, 1, 1, 0.85f));
}

TEST(Theme, ASharedValueIsOneValueInEveryLook) {
  // Equal addresses prove that both names refer to the one object in common. A second constant
  // with the same digits would pass a value check, yet could drift apart later.
  EXPECT_EQ(&Theme::home::accent, &Theme::signIn::accent);
  EXPECT_EQ(&Theme::home::onAccent, &Theme::signIn::onAccent);
  EXPECT_EQ(&Theme::home::secondaryText, &Theme::signIn::secondaryText);
  EXPECT_EQ(&Theme::home::destructive, &Theme::signIn::error);
}

TEST(Theme, EveryHomeColourInBothAppearances) {
  const Expected table[] = {
      {"pageBackground", Theme::home::pageBackground, 0xF7F6F3, 0x1C1B19},
      {"cardFill", Theme::home::cardFill, 0xFFFFFF, 0x262421},
      {"border", Theme::home::border, 0xDDDAD3, 0x3A3733},
      {"text", Theme::home::text, 0x1B1917, 0xF2EFE9},
      {"secondaryText", Theme::home::secondaryText, 0x5F5A53, 0xA8A29A},
      {"controlFill", Theme::home::controlFill, 0xEFEDE8, 0x2E2B28},
      {"accent", Theme::home::accent, 0xF04E6E, 0xF04E6E},
      {"accentPressed", Theme::home::accentPressed, 0xF2637F, 0xF2637F},
      {"onAccent", Theme::home::onAccent, 0x2A1420, 0x2A1420},
      {"badgeGlyph", Theme::home::badgeGlyph, 0xFFF9EE, 0xFFF9EE},
      {"link", Theme::home::link, 0x0B57C4, 0x7DB2FF},
      {"destructive", Theme::home::destructive, 0xB3261E, 0xFF6B63},
      {"warningGlyph", Theme::home::warningGlyph, 0xE08A00, 0xFFA21F},
      {"warningText", Theme::home::warningText, 0x8A4B00, 0xFFB86B},
      {"dotDelivered", Theme::home::dotDelivered, 0x248A3D, 0x30D158},
      {"dotWarning", Theme::home::dotWarning, 0xC46C00, 0xFF9F0A},
      {"dotFailed", Theme::home::dotFailed, 0xFF3B30, 0xFF453A},
  };
  // The shared colours appear here again under their home names, so a name bound to the wrong
  // common value fails too.
  for (const auto& row : table) expectOpaque(row);
}

}  // namespace
}  // namespace tarvo
