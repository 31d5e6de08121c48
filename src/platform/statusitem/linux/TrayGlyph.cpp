/*
 * Builds a two-tone picture from the alpha of an icon file alone. rimmedGlyph renders the file
 * into a transparent square, widens a copy of its coverage for the light rim and paints the dark
 * core on top. rimmedGlyphIcon repeats this for a fixed set of sizes and gathers the results in
 * one icon.
 */
#include "platform/statusitem/linux/TrayGlyph.h"

#include <algorithm>

#include <QPainter>

namespace tarvo::statusitem {
namespace {

const QColor kCore(0x10, 0x10, 0x10);
const QColor kRim(0xFA, 0xFA, 0xFA);

// The coverage grown by `radius` pixels in every direction (a square reach, which keeps corners).
QImage grown(const QImage& coverage, int radius) {
  QImage out(coverage.size(), QImage::Format_Alpha8);
  out.fill(0);
  const int w = coverage.width(), h = coverage.height();
  for (int y = 0; y < h; ++y) {
    uchar* line = out.scanLine(y);
    for (int x = 0; x < w; ++x) {
      int most = 0;
      for (int dy = std::max(0, y - radius); dy <= std::min(h - 1, y + radius); ++dy) {
        // Pixels are read four bytes at a time, so coverage must be in a 32-bit ARGB format; only
        // the output holds one byte per pixel.
        const QRgb* row = reinterpret_cast<const QRgb*>(coverage.constScanLine(dy));
        for (int dx = std::max(0, x - radius); dx <= std::min(w - 1, x + radius); ++dx)
          most = std::max(most, qAlpha(row[dx]));
      }
      line[x] = uchar(most);
    }
  }
  return out;
}

QImage tinted(const QImage& alpha, QColor colour) {
  QImage out(alpha.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(colour);
  QPainter p(&out);
  // DestinationIn keeps the flat colour only as far as alpha covers it.
  p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  p.drawImage(0, 0, alpha);
  return out;
}

}  // namespace

QImage rimmedGlyph(const QString& file, int side) {
  // Drawn a little inside the square, leaving room for the rim.
  const int rim = std::max(1, side / 16);
  // Side 16 gives a rim of 1 and a drawing of 14 pixels, side 64 a rim of 4 and 56 pixels.
  const QPixmap drawn = QIcon(file).pixmap(QSize(side - 2 * rim, side - 2 * rim), 1.0);
  if (drawn.isNull()) return {};
  QImage coverage(side, side, QImage::Format_ARGB32_Premultiplied);
  coverage.fill(Qt::transparent);
  {
    // The inner scope ends the painter before grown reads the pixels.
    QPainter p(&coverage);
    p.drawPixmap(rim, rim, drawn);
  }
  QImage out = tinted(grown(coverage, rim), kRim);
  QPainter p(&out);
  p.drawImage(0, 0, tinted(coverage, kCore));
  return out;
}

QIcon rimmedGlyphIcon(const QString& file) {
  QIcon icon;
  for (int side : {16, 18, 22, 24, 32, 36, 44, 48, 64}) {
    const QImage image = rimmedGlyph(file, side);
    // With no picture at any size the icon stays empty, which iconFor in TrayStatusItem.cpp tests
    // before falling back.
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace tarvo::statusitem
