#pragma once
// Contrast read off a rendered window, for tests of how the windows look in either appearance.
#include <map>

#include <QApplication>
#include <QImage>
#include <QRect>
#include <QWidget>

#include "support/testing/Contrast.h"
#include "ui/shared/theme/Appearance.h"
#include "ui/shared/theme/AppearancePalette.h"

namespace tarvo::testing {

// The appearance in force, the way the screenshots and the desktop set it, for one scope.
class AppearanceScope {
 public:
  explicit AppearanceScope(Appearance appearance) {
    setAppearanceOverride(appearance);
    QApplication::setPalette(paletteFor(appearance));
  }
  ~AppearanceScope() {
    setAppearanceOverride(std::nullopt);
    QApplication::setPalette(paletteFor(Appearance::light));
  }
};

inline unsigned rgbAt(const QImage& image, QPoint p) {
  return image.pixel(p) & 0xFFFFFF;
}

// The colour most pixels of `area` have: the background under a text or a control.
inline unsigned commonest(const QImage& image, QRect area) {
  std::map<unsigned, int> counts;
  area &= image.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[rgbAt(image, {x, y})];
  unsigned best = 0;
  int most = -1;
  for (const auto& [rgb, n] : counts)
    if (n > most) most = n, best = rgb;
  return best;
}

// The strongest contrast any pixel of `area` has against `against`.
inline double strongest(const QImage& image, QRect area, unsigned against) {
  double best = 1.0;
  area &= image.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      best = std::max(best, contrastRatio(rgbAt(image, {x, y}), against));
  return best;
}

// The whole window as it shows, at one pixel per logical pixel.
inline QImage rendered(QWidget& window) {
  QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  image.setDevicePixelRatio(1.0);
  return image;
}

// Where `widget` lies in the picture of `window`.
inline QRect areaOf(const QWidget& widget, const QWidget& window) {
  return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
}

// The contrast of the text `widget` shows against the background it shows it on.
inline double textContrast(const QImage& image, const QWidget& widget, const QWidget& window) {
  const QRect area = areaOf(widget, window);
  return strongest(image, area, commonest(image, area));
}

}  // namespace tarvo::testing
