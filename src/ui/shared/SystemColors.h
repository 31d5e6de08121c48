#pragma once
// The desktop's own label and green as the windows draw them. Our windows paint their own
// backgrounds, so these follow our appearance, not the widget style's palette.
#include "ui/shared/Appearance.h"

namespace tarvo::SystemColors {

// Primary text: black or white at 85 %.
inline constexpr AppearanceColor label{QColor(0, 0, 0, 217), QColor(255, 255, 255, 217)};
inline constexpr AppearanceColor green{QColor(40, 205, 65), QColor(50, 215, 75)};

}  // namespace tarvo::SystemColors
