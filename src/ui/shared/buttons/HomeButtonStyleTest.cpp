/*
 * Tests the button looks first as values, with a table of every kind, enabled and pressed
 * combination, then as pixels, by rendering real buttons and sampling their fill. Values are
 * compared in both appearances, pixels in the light one, under an override that the test clears at
 * its end.
 */
#include "ui/shared/buttons/HomeButtonStyle.h"

#include <QImage>

#include <gtest/gtest.h>

#include "ui/shared/buttons/HomeButton.h"
#include "ui/shared/theme/Theme.h"
#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

using Kind = HomeButtonStyle::Kind;

// Absent matches only absent. Two present colours must resolve alike in both appearances, so a
// difference in the dark value alone still fails.
bool same(const std::optional<AppearanceColor>& a, const std::optional<AppearanceColor>& b) {
  if (!a || !b) return !a && !b;
  return resolve(*a, Appearance::light) == resolve(*b, Appearance::light) &&
         resolve(*a, Appearance::dark) == resolve(*b, Appearance::dark);
}

TEST(HomeButtonStyleTest, EveryKindEnabledAndPressed) {
  // An absent fill or border; keepsFont below is the absent weight, which leaves the label in the
  // widget's font.
  const auto none = std::optional<AppearanceColor>();
  const auto keepsFont = std::optional<QFont::Weight>();
  const QMarginsF padded{14, 7, 14, 7};
  // Default margins are all zero, as expected of the text-only kinds.
  const QMarginsF bare;
  struct Case {
    Kind kind;
    bool enabled;
    bool pressed;
    std::optional<AppearanceColor> fill;
    double opacity;
    std::optional<AppearanceColor> border;
    AppearanceColor label;
    std::optional<QFont::Weight> weight;
    QMarginsF padding;
    bool underline;
  };
  const auto& P = Theme::home::accent;  // short names for the table
  const auto& PP = Theme::home::accentPressed;
  const auto& CF = Theme::home::controlFill;
  const auto& B = Theme::home::border;
  const auto& T = Theme::home::text;
  const auto& S = Theme::home::secondaryText;
  const auto& L = Theme::home::link;
  const auto& D = Theme::home::destructive;
  const auto& OA = Theme::home::onAccent;
  // Four kinds, each enabled or not and pressed or not, make sixteen rows. Opacity drops to 0.7
  // only for a pressed secondary look; a pressed enabled primary changes its fill colour instead.
  const Case cases[] = {
      {Kind::primary, true, false, P, 1.0, none, OA, QFont::DemiBold, padded, false},
      {Kind::primary, true, true, PP, 1.0, none, OA, QFont::DemiBold, padded, false},
      // Disabled primary: the disabled secondary look.
      {Kind::primary, false, false, CF, 1.0, B, S, QFont::Medium, padded, false},
      {Kind::primary, false, true, CF, 0.7, B, S, QFont::Medium, padded, false},
      {Kind::secondary, true, false, CF, 1.0, B, T, QFont::Medium, padded, false},
      {Kind::secondary, true, true, CF, 0.7, B, T, QFont::Medium, padded, false},
      {Kind::secondary, false, false, CF, 1.0, B, S, QFont::Medium, padded, false},
      {Kind::secondary, false, true, CF, 0.7, B, S, QFont::Medium, padded, false},
      {Kind::link, true, false, none, 1.0, none, L, keepsFont, bare, false},
      {Kind::link, true, true, none, 1.0, none, L, keepsFont, bare, true},
      {Kind::link, false, false, none, 1.0, none, S, keepsFont, bare, false},
      {Kind::link, false, true, none, 1.0, none, S, keepsFont, bare, true},
      {Kind::destructive, true, false, none, 1.0, none, D, keepsFont, bare, false},
      {Kind::destructive, true, true, none, 1.0, none, D, keepsFont, bare, true},
      {Kind::destructive, false, false, none, 1.0, none, S, keepsFont, bare, false},
      {Kind::destructive, false, true, none, 1.0, none, S, keepsFont, bare, true},
  };
  for (const Case& c : cases) {
    const HomeButtonLook look = homeButtonLook(c.kind, c.enabled, c.pressed);
    // Names the row in a failure, since all rows share the same expectation lines.
    const auto where = ::testing::Message()
                       << "kind " << int(c.kind) << " enabled " << c.enabled << " pressed " << c.pressed;
    EXPECT_TRUE(same(look.fill, c.fill)) << where;
    EXPECT_DOUBLE_EQ(look.fillOpacity, c.opacity) << where;
    EXPECT_TRUE(same(look.border, c.border)) << where;
    EXPECT_TRUE(same(look.label, c.label)) << where;
    EXPECT_EQ(look.weight, c.weight) << where;
    EXPECT_EQ(look.padding, c.padding) << where;
    EXPECT_EQ(look.underline, c.underline) << where;
  }
}

// The painted button draws the look of its own state: sampled inside the left padding.
TEST(HomeButtonStyleTest, ButtonPaintsTheFillOfItsState) {
  testing::guiTestApp();
  // Fixes the appearance, so the expected colours do not depend on the desktop's setting.
  setAppearanceOverride(Appearance::light);
  struct Case {
    Kind kind;
    bool enabled;
    bool pressed;
    QRgb expected;
  };
  // The alpha of 179 is the pressed secondary's opacity on an opaque fill: 0.7 × 255 = 178.5,
  // stored as 179. A link has no fill, so zero alpha is expected.
  const Case cases[] = {
      {Kind::primary, true, false, 0xFFF04E6E},  {Kind::primary, true, true, 0xFFF2637F},
      {Kind::primary, false, false, 0xFFEFEDE8}, {Kind::secondary, true, true, qRgba(0xEF, 0xED, 0xE8, 179)},
      {Kind::link, true, true, 0x00000000},
  };
  for (const Case& c : cases) {
    HomeButton button(QStringLiteral("Continue"), c.kind);
    button.setEnabled(c.enabled);
    // Puts the button in its pressed state without a mouse event, so no click is involved.
    button.setDown(c.pressed);
    button.resize(button.sizeHint());
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the widget's background out, so over the
    // transparent image the sampled alpha comes from the button's own painting.
    button.render(&image, {}, {}, QWidget::DrawChildren);
    // In the filled kinds, x = 4 lies within the 14-wide left padding, clear of border and label,
    // and half the height keeps it away from the rounded corners.
    const QRgb got = image.pixel(4, image.height() / 2);
    EXPECT_EQ(qAlpha(got), qAlpha(c.expected)) << int(c.kind) << c.enabled << c.pressed;
    // At partial alpha, rounding in the blend can shift a channel slightly, so only opaque results
    // are compared in full.
    if (qAlpha(c.expected) == 255) {
      EXPECT_EQ(got, c.expected) << int(c.kind) << c.enabled << c.pressed;
    }
  }
  // Without this, later tests in the same process would keep the light appearance.
  setAppearanceOverride(std::nullopt);
}

}  // namespace
}  // namespace tarvo
