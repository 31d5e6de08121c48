#pragma once
// Every colour of the windows, each look's palette under its name. The looks stay distinct; a value
// two of them share is written once, in `common`, and each palette names it. constexpr, so every
// value exists before any static initialiser runs.
#include <climits>

#include <QColor>

#include "ui/shared/theme/Appearance.h"

namespace tarvo::Theme {

namespace detail {
// 0xRRGGBB, opaque.
constexpr QColor hex(unsigned rgb) {
  return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}
constexpr AppearanceColor pair(unsigned light, unsigned dark) {
  return {hex(light), hex(dark)};
}
constexpr AppearanceColor fixed(unsigned rgb) {
  return pair(rgb, rgb);
}
// A grey of `white` (0 black, 1 white) at `alpha`, channel for channel as QColor::fromRgbF makes it.
constexpr QColor grey(float white, float alpha) {
  const auto level = ushort(qRound(white * USHRT_MAX));
  return QColor(QColor::Rgb, ushort(qRound(alpha * USHRT_MAX)), level, level, level);
}
}  // namespace detail

// The values the home and sign-in looks share.
namespace common {
inline constexpr AppearanceColor accent = detail::fixed(0xF04E6E);
inline constexpr AppearanceColor onAccent = detail::fixed(0x2A1420);
inline constexpr AppearanceColor secondaryText = detail::pair(0x5F5A53, 0xA8A29A);
inline constexpr AppearanceColor error = detail::pair(0xB3261E, 0xFF6B63);
}  // namespace common

// The Hub's look: the home page, the sidebar, the activity list, the first-run guide and the
// permission switch hint.
namespace home {
inline constexpr AppearanceColor pageBackground = detail::pair(0xF7F6F3, 0x1C1B19);
inline constexpr AppearanceColor cardFill = detail::pair(0xFFFFFF, 0x262421);
inline constexpr AppearanceColor border = detail::pair(0xDDDAD3, 0x3A3733);
inline constexpr AppearanceColor text = detail::pair(0x1B1917, 0xF2EFE9);
inline constexpr const AppearanceColor& secondaryText = common::secondaryText;
inline constexpr AppearanceColor controlFill = detail::pair(0xEFEDE8, 0x2E2B28);
inline constexpr const AppearanceColor& accent = common::accent;
inline constexpr AppearanceColor accentPressed = detail::fixed(0xF2637F);
inline constexpr const AppearanceColor& onAccent = common::onAccent;
inline constexpr AppearanceColor badgeGlyph = detail::fixed(0xFFF9EE);
inline constexpr AppearanceColor link = detail::pair(0x0B57C4, 0x7DB2FF);
inline constexpr const AppearanceColor& destructive = common::error;
inline constexpr AppearanceColor warningGlyph = detail::pair(0xE08A00, 0xFFA21F);
inline constexpr AppearanceColor warningText = detail::pair(0x8A4B00, 0xFFB86B);
// The activity rows' status dots: 3:1 or more on the page and on an open row's fill.
inline constexpr AppearanceColor dotDelivered = detail::pair(0x248A3D, 0x30D158);
inline constexpr AppearanceColor dotWarning = detail::pair(0xC46C00, 0xFF9F0A);
inline constexpr AppearanceColor dotFailed = detail::pair(0xFF3B30, 0xFF453A);
}  // namespace home

// The sign-in look, which the set-up, settings and assistants screens share.
namespace signIn {
inline constexpr const AppearanceColor& accent = common::accent;      // primary fill, hint highlight
inline constexpr const AppearanceColor& onAccent = common::onAccent;  // primary label
// Secondary lines, link buttons, disabled primary label.
inline constexpr const AppearanceColor& secondaryText = common::secondaryText;
// Captions, notes, divider label, field placeholder.
inline constexpr AppearanceColor tertiaryText = detail::pair(0x6B665F, 0xA8A29A);
inline constexpr const AppearanceColor& error = common::error;
inline constexpr AppearanceColor good = detail::pair(0x14682E, 0x6FD38F);     // status marks: fine
inline constexpr AppearanceColor caution = detail::pair(0x8A4A00, 0xFFB454);  // status: needs attention
inline constexpr AppearanceColor subtle = detail::pair(0x55504A, 0xC4BEB6);   // status marks: neutral
inline constexpr AppearanceColor cardBackground = detail::pair(0xFFFFFF, 0x2B2B2D);
// Translucent, so it darkens (light) or lightens (dark) whatever lies under it.
inline constexpr AppearanceColor hairline = {detail::grey(0, 0.12f), detail::grey(1, 0.14f)};
}  // namespace signIn

// Stand-ins for the desktop's own control colours, so a view looks the same on every theme and the
// pure look functions stay pure.
namespace system {
inline constexpr AppearanceColor textBackground = detail::pair(0xFFFFFF, 0x1E1E1E);         // in text fields
inline constexpr AppearanceColor controlBackground = detail::pair(0xFFFFFF, 0x1E1E1E);      // quiet buttons
inline constexpr AppearanceColor label = {detail::grey(0, 0.85f), detail::grey(1, 0.85f)};  // primary text
inline constexpr AppearanceColor focusAccent = detail::pair(0x007AFF, 0x0A84FF);            // focus rings
}  // namespace system

}  // namespace tarvo::Theme
