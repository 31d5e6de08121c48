/*
 * Takes the desktop's default families and gives them a whole pixel size and a weight.
 */
#include "ui/shared/theme/Fonts.h"

#include <algorithm>
#include <cmath>

#include <QFontDatabase>

namespace tarvo {
namespace {

QFont sized(QFont font, double points, QFont::Weight weight) {
  // Halves round up, so 11.5 becomes 12 pixels; the clamp turns 0 or less into 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(std::clamp(points, 1.0, 512.0)))));
  font.setWeight(weight);
  return font;
}

}  // namespace

QFont uiFont(double points, QFont::Weight weight) {
  return sized(QFontDatabase::systemFont(QFontDatabase::GeneralFont), points, weight);
}

QFont monoFont(double points, QFont::Weight weight) {
  return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), points, weight);
}

}  // namespace tarvo
