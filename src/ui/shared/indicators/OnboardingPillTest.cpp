/*
 * Checks the pill's colours for each tone, then its layout and how it reads to accessibility
 * tools. Colours are resolved to plain RGBA values first, so both appearances can be compared
 * without painting anything. Sizes are derived from the font's own line spacing instead of fixed
 * pixel counts, which keeps them valid whichever font the machine supplies.
 */
#include "ui/shared/indicators/OnboardingPill.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHBoxLayout>

#include <gtest/gtest.h>

#include "support/testing/Contrast.h"
#include "ui/shared/theme/Theme.h"
#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

using Tone = OnboardingPill::Tone;

QRgb light(const AppearanceColor& c) {
  return resolve(c, Appearance::light).rgba();
}
QRgb dark(const AppearanceColor& c) {
  return resolve(c, Appearance::dark).rgba();
}

// Each tone's dot stands out from the card it sits on at 3:1 or more, in both appearances.
TEST(OnboardingPillTest, ToneColours) {
  struct Case {
    Tone tone;
    // Expects no dotFill at all, which is what makes the pill paint a ring.
    bool hollow;
    AppearanceColor ring;
    AppearanceColor text;
  };
  const Case cases[] = {
      {Tone::waiting, true, Theme::signIn::secondaryText, Theme::signIn::secondaryText},
      {Tone::good, false, Theme::home::dotDelivered, Theme::system::label},
      {Tone::failure, false, Theme::signIn::error, Theme::signIn::error},
  };
  for (const Case& c : cases) {
    const auto look = OnboardingPill::look(c.tone);
    EXPECT_EQ(!look.dotFill, c.hollow) << int(c.tone);
    // Only a filled dot has a fill to compare; dereferencing the empty optional of the waiting
    // tone would be undefined.
    if (look.dotFill) {
      EXPECT_EQ(light(*look.dotFill), light(c.ring)) << int(c.tone);
    }
    EXPECT_EQ(light(look.dotRing), light(c.ring)) << int(c.tone);
    EXPECT_EQ(dark(look.dotRing), dark(c.ring)) << int(c.tone);
    EXPECT_EQ(light(look.text), light(c.text)) << int(c.tone);
    EXPECT_EQ(dark(look.text), dark(c.text)) << int(c.tone);
    // The ring colour stands for the dot in every tone, hollow or filled. The mask drops the alpha
    // byte, leaving 0xRRGGBB for the ratio.
    for (const Appearance appearance : {Appearance::light, Appearance::dark})
      EXPECT_GE(testing::contrastRatio(resolve(look.dotRing, appearance).rgb() & 0xFFFFFF,
                                       resolve(Theme::signIn::cardBackground, appearance).rgb() & 0xFFFFFF),
                3.0)
          << int(c.tone) << (appearance == Appearance::dark ? " dark" : " light");
  }
}

TEST(OnboardingPillTest, WidthPaddingAndLineLimit) {
  testing::guiTestApp();
  QWidget row;
  row.resize(360, 200);
  auto* layout = new QHBoxLayout(&row);
  // With no margins, the layout's spacing is the only width besides the two pills.
  layout->setContentsMargins(0, 0, 0, 0);
  auto* full = new OnboardingPill(QStringLiteral("Granted"), Tone::good);
  auto* compact = new OnboardingPill(QStringLiteral("Signed in"), Tone::good, 2, false, true);
  layout->addWidget(full);
  layout->addWidget(compact);
  row.show();
  // Lays the row out at once, so the widths below do not depend on pending events.
  layout->activate();
  EXPECT_EQ(compact->width(), compact->sizeHint().width()) << "a compact pill hugs its content";
  EXPECT_EQ(full->width(), 360 - layout->spacing() - compact->width()) << "the other takes the rest";

  const double line = QFontMetricsF(full->textFont()).lineSpacing();
  // The sum is rounded up once, at the end: a line spacing of 15.2 would give 29.2, so 30, and the
  // compact pill 23.2, so 24.
  EXPECT_EQ(full->heightForWidth(300), int(std::ceil(7 + line + 7)));
  EXPECT_EQ(compact->heightForWidth(300), int(std::ceil(4 + line + 4)));
  const QString message =
      QStringLiteral("The capture failed because the relay did not answer in time; ").repeated(4);
  // The same long message under two limits, so that any difference in height comes from the limit
  // alone.
  OnboardingPill capped(message, Tone::failure, 2);
  OnboardingPill roomy(message, Tone::failure, 6);
  EXPECT_EQ(capped.heightForWidth(300), int(std::ceil(7 + 2 * line + 7))) << "cut at two lines";
  EXPECT_GT(roomy.heightForWidth(300), capped.heightForWidth(300));

  // Qt owns and caches this interface, so the test must not delete it.
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&capped);
  EXPECT_EQ(element->text(QAccessible::Name), message) << "one element reading the whole text";
  EXPECT_EQ(element->childCount(), 0);
  EXPECT_EQ(element->role(), QAccessible::StaticText);
}

}  // namespace
}  // namespace tarvo
