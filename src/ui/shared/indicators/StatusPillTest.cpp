/*
 * Checks the tones' colours, the painted fill and text, and the heights a pill asks for at given
 * widths. The expected heights are built from the font's line spacing plus 6, the padding of 3
 * above and below, so they hold for whichever font is in use. Each test calls guiTestApp() first
 * because the widgets and font metrics need the application object.
 */
#include "ui/shared/indicators/StatusPill.h"

#include <QFontMetricsF>
#include <QImage>

#include <gtest/gtest.h>

#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

using Tone = SettingsPillTone;

TEST(StatusPillTest, ToneColoursAndGlyph) {
  testing::guiTestApp();
  struct Case {
    Tone tone;
    QRgb light;
    QRgb dark;
    bool glyph;
  };
  const Case cases[] = {
      {Tone::good, 0xFF14682E, 0xFF6FD38F, false},
      {Tone::warning, 0xFF8A4A00, 0xFFFFB454, true},
      {Tone::neutral, 0xFF55504A, 0xFFC4BEB6, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve(settingsPillToneColor(c.tone), Appearance::light).rgba(), c.light) << int(c.tone);
    EXPECT_EQ(resolve(settingsPillToneColor(c.tone), Appearance::dark).rgba(), c.dark) << int(c.tone);
    EXPECT_EQ(StatusPill(QStringLiteral("Granted"), c.tone).showsGlyph(), c.glyph) << int(c.tone);
  }
}

// Dark warning: the fill is the caution colour at 12 %, the text the caution colour itself.
TEST(StatusPillTest, WarningInDarkPaintsItsColourOnAFaintFill) {
  testing::guiTestApp();
  StatusPill pill(QStringLiteral("Not granted"), Tone::warning);
  pill.resize(pill.sizeHint());
  setAppearanceOverride(Appearance::dark);
  QImage image(pill.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  pill.render(&image, {}, {}, QWidget::DrawChildren);
  setAppearanceOverride(std::nullopt);
  // Four pixels from the right edge is inside the padding of 9, so no text covers the fill here.
  const QRgb fill = image.pixel(pill.width() - 4, pill.height() / 2);
  // 0.12 * 255 is 30.6, which rounds to 31.
  EXPECT_EQ(qAlpha(fill), 31);  // 0.12 of 255
  // Glyph edges are blended with the fill, so one nearly opaque pixel of the exact colour is
  // enough. QColor drops the alpha here, which is why it is tested separately.
  bool textInCaution = false;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (QColor(image.pixel(x, y)).rgb() == 0xFFFFB454 && qAlpha(image.pixel(x, y)) > 200)
        textInCaution = true;
  EXPECT_TRUE(textInCaution);
}

TEST(StatusPillTest, ALongTextWrapsInsteadOfBeingCut) {
  testing::guiTestApp();
  StatusPill pill(QStringLiteral("Chrome's remote debugging port is not open on this computer"),
                  Tone::neutral);
  const double line = QFontMetricsF(pill.textFont()).lineSpacing();
  EXPECT_EQ(pill.heightForWidth(pill.sizeHint().width()), int(std::ceil(line + 6)));
  // Of 120, the two paddings leave 102 for the text, too little for fewer than three lines.
  EXPECT_GE(pill.heightForWidth(120), int(std::ceil(3 * line + 6)));
  // A neutral pill asks for at most 9 + 9 + 48 = 66, so a layout may really squeeze it to 120.
  EXPECT_LT(pill.minimumSizeHint().width(), 120);
}

// An "f" can reach past its advance width. If the measured width left that out, the word would
// break when laid out at its own hint and the height would be two lines.
TEST(StatusPillTest, AShortWordEndingInAnOverhangingGlyphStaysOnOneLineAtItsOwnWidth) {
  testing::guiTestApp();
  const double line = QFontMetricsF(StatusPill(QString(), Tone::warning).textFont()).lineSpacing();
  for (const char* word : {"Off", "Staff", "Ready"}) {
    StatusPill pill(QString::fromLatin1(word), Tone::warning);
    EXPECT_EQ(pill.heightForWidth(pill.sizeHint().width()), int(std::ceil(line + 6))) << word;
  }
}

}  // namespace
}  // namespace tarvo
