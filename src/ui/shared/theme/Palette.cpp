/*
 * Gives out the light and dark colours of two palettes by reference. Each accessor holds one
 * function-local static, built on its first call and returned from then on, so callers share one
 * object and its address stays the same. The values are opaque except for two built from
 * translucent greys, hairline and label.
 */
#include "ui/shared/theme/Palette.h"

namespace tarvo {
namespace {

// Sets all three channels to one level: grey(0, 0.12) is black at 12% opacity, grey(1, 0.14) white
// at 14%.
QColor grey(double whiteLevel, double alpha) {
  return QColor::fromRgbF(float(whiteLevel), float(whiteLevel), float(whiteLevel), float(alpha));
}

}  // namespace

namespace Palette {

const AppearanceColor& accent() {
  // Being local, it is built when first asked for, so code that runs during static initialisation
  // can use it too.
  static const auto c = AppearanceColor::fixed(QColor(0xF0, 0x4E, 0x6E));
  return c;
}
const AppearanceColor& onAccent() {
  static const auto c = AppearanceColor::fixed(QColor(0x2A, 0x14, 0x20));
  return c;
}
const AppearanceColor& secondaryText() {
  static const auto c = AppearanceColor::rgb(0x5F5A53, 0xA8A29A);
  return c;
}
const AppearanceColor& tertiaryText() {
  static const auto c = AppearanceColor::rgb(0x6B665F, 0xA8A29A);
  return c;
}
const AppearanceColor& error() {
  static const auto c = AppearanceColor::rgb(0xB3261E, 0xFF6B63);
  return c;
}
const AppearanceColor& good() {
  static const auto c = AppearanceColor::rgb(0x14682E, 0x6FD38F);
  return c;
}
const AppearanceColor& caution() {
  static const auto c = AppearanceColor::rgb(0x8A4A00, 0xFFB454);
  return c;
}
const AppearanceColor& subtle() {
  static const auto c = AppearanceColor::rgb(0x55504A, 0xC4BEB6);
  return c;
}
const AppearanceColor& cardBackground() {
  static const auto c = AppearanceColor::rgb(0xFFFFFF, 0x2B2B2D);
  return c;
}
const AppearanceColor& hairline() {
  // Built from two colours because the 0xRRGGBB literals used elsewhere have no place for an
  // alpha.
  static const AppearanceColor c{grey(0, 0.12), grey(1, 0.14)};
  return c;
}

}  // namespace Palette

namespace SystemPalette {

const AppearanceColor& textBackground() {
  static const auto c = AppearanceColor::rgb(0xFFFFFF, 0x1E1E1E);
  return c;
}
const AppearanceColor& controlBackground() {
  static const auto c = AppearanceColor::rgb(0xFFFFFF, 0x1E1E1E);
  return c;
}
const AppearanceColor& label() {
  static const AppearanceColor c{grey(0, 0.85), grey(1, 0.85)};
  return c;
}
const AppearanceColor& focusAccent() {
  static const auto c = AppearanceColor::rgb(0x007AFF, 0x0A84FF);
  return c;
}

}  // namespace SystemPalette
}  // namespace tarvo
