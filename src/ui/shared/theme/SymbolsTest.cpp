/*
 * Checks that the symbols in a fixed list exist, and that every symbol found among the resources
 * renders at the right size in the tint. The second test takes its names from symbolNames, so a
 * newly added drawing is covered without a change here.
 */
#include "ui/shared/theme/Symbols.h"

#include <algorithm>

#include <QImage>

#include <gtest/gtest.h>

#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

const char* const kNeeded[] = {
    "house",
    "gearshape",
    "questionmark.circle",
    "exclamationmark.triangle",
    "exclamationmark.triangle.fill",
    "doc.on.doc",
    "checkmark",
    "checkmark.circle.fill",
    "xmark",
    "xmark.circle.fill",
    "envelope",
    "arrow.up.right.square",
    "chevron.right",
    "chevron.down",
    "trash",
    "keyboard",
    "lock",
    "globe",
    "person.crop.circle",
    "applelogo",
    "g.circle",
    "info.circle",
    "eye",
    "plus",
    "arrow.clockwise",
};

TEST(Symbols, EveryNeededSymbolIsAmongTheResources) {
  // Pixmaps need a running GUI application, so this comes first.
  testing::guiTestApp();
  const auto names = symbolNames();
  for (const char* name : kNeeded) {
    EXPECT_TRUE(hasSymbol(name)) << name;
    // hasSymbol parses the file while symbolNames only lists the directory, so the two must agree.
    EXPECT_TRUE(std::find(names.begin(), names.end(), name) != names.end()) << name;
  }
  EXPECT_FALSE(hasSymbol("no.such.symbol"));
  EXPECT_TRUE(symbolPixmap("no.such.symbol", Qt::red, {16, 16}, 1).isNull());
}

TEST(Symbols, TintedPixmapsDrawInTheTintAtTheirDeviceSize) {
  testing::guiTestApp();
  const QColor tint(0xF0, 0x4E, 0x6E);
  for (const auto& name : symbolNames()) {
    for (const qreal dpr : {1.0, 2.0}) {
      const QPixmap pixmap = symbolPixmap(name, tint, {24, 24}, dpr);
      ASSERT_FALSE(pixmap.isNull()) << name;
      EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(24, 24)) << name;
      const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
      // The logical size stays 24 by 24, while at ratio 2 the image itself must be 48 by 48.
      EXPECT_EQ(image.size(), QSize(24, 24) * dpr) << name;
      int opaque = 0, wrong = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          const QRgb p = image.pixel(x, y);
          // Half-covered edge pixels lose colour precision through premultiplied alpha, so only
          // fully opaque ones are compared.
          if (qAlpha(p) < 255) continue;
          ++opaque;
          if ((p & 0xFFFFFF) != (tint.rgb() & 0xFFFFFF)) ++wrong;
        }
      }
      // Without this, a blank drawing would pass with no wrong pixels.
      EXPECT_GT(opaque, 4) << name << " draws something";
      EXPECT_EQ(wrong, 0) << name;
    }
  }
}

}  // namespace
}  // namespace tarvo
