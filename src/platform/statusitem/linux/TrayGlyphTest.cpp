#include "platform/statusitem/linux/TrayGlyph.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include "support/testing/Contrast.h"

namespace tarvo::statusitem {
namespace {

QString resource(const char* name) {
  return QStringLiteral(TARVO_SOURCE_DIR "/resources/%1.svg").arg(QLatin1String(name));
}

// Pixels of the glyph laid on `panel` that stand out from it by at least 3:1.
int standingOut(const QImage& glyph, QRgb panel) {
  QImage shown(glyph.size(), QImage::Format_RGB32);
  shown.fill(panel);
  QPainter(&shown).drawImage(0, 0, glyph);
  int n = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (testing::contrastRatio(shown.pixel(x, y) & 0xFFFFFF, panel & 0xFFFFFF) >= 3.0) ++n;
  return n;
}

int covered(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) >= 128;
  return n;
}

// Most tray panels are dark, some light: the resting glyph and both flashes must read on either,
// at the sizes panels use. Read: nearly as many pixels stand out at 3:1 as the plain drawing covers
// (it is drawn a little smaller, inside its rim).
TEST(TrayGlyph, ReadsOnDarkAndLightPanels) {
  ASSERT_NE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
  for (const char* name : {"MenuBarGlyph", "MenuBarGlyphFilled", "MenuBarGlyphWarning"}) {
    for (int side : {16, 22, 32}) {
      const QImage glyph = rimmedGlyph(resource(name), side);
      ASSERT_FALSE(glyph.isNull()) << name;
      const QImage bare = QIcon(resource(name)).pixmap(QSize(side, side), 1.0).toImage();
      for (QRgb panel : {qRgb(0x20, 0x20, 0x20), qRgb(0xF0, 0xF0, 0xF0)})
        EXPECT_GE(standingOut(glyph, panel), covered(bare) * 7 / 10)
            << name << " at " << side << " px on #" << std::hex << (panel & 0xFFFFFF);
    }
  }
}

TEST(TrayGlyph, NoPictureWithoutAFile) {
  EXPECT_TRUE(rimmedGlyph(resource("NoSuchGlyph"), 18).isNull());
}

}  // namespace
}  // namespace tarvo::statusitem
