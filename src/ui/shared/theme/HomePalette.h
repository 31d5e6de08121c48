#pragma once
// The home page's colours, shared with the Hub sidebar, the activity list, the first-run guide and the
// permission switch hint. A separate set from the sign-in Palette; a few values coincide.
#include "ui/shared/theme/Appearance.h"

namespace tarvo::HomePalette {

namespace detail {
// 0xRRGGBB, opaque; constexpr so the values exist before any static initialiser runs.
constexpr QColor hex(unsigned rgb) {
  return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}
constexpr AppearanceColor pair(unsigned light, unsigned dark) {
  return {hex(light), hex(dark)};
}
}  // namespace detail

inline constexpr AppearanceColor pageBackground = detail::pair(0xF7F6F3, 0x1C1B19);
inline constexpr AppearanceColor cardFill = detail::pair(0xFFFFFF, 0x262421);
inline constexpr AppearanceColor border = detail::pair(0xDDDAD3, 0x3A3733);
inline constexpr AppearanceColor text = detail::pair(0x1B1917, 0xF2EFE9);
inline constexpr AppearanceColor secondaryText = detail::pair(0x5F5A53, 0xA8A29A);
inline constexpr AppearanceColor controlFill = detail::pair(0xEFEDE8, 0x2E2B28);
inline constexpr AppearanceColor accent = detail::pair(0xF04E6E, 0xF04E6E);
inline constexpr AppearanceColor accentPressed = detail::pair(0xF2637F, 0xF2637F);
inline constexpr AppearanceColor onAccent = detail::pair(0x2A1420, 0x2A1420);
inline constexpr AppearanceColor badgeGlyph = detail::pair(0xFFF9EE, 0xFFF9EE);
inline constexpr AppearanceColor link = detail::pair(0x0B57C4, 0x7DB2FF);
inline constexpr AppearanceColor destructive = detail::pair(0xB3261E, 0xFF6B63);
inline constexpr AppearanceColor warningGlyph = detail::pair(0xE08A00, 0xFFA21F);
inline constexpr AppearanceColor warningText = detail::pair(0x8A4B00, 0xFFB86B);

}  // namespace tarvo::HomePalette
