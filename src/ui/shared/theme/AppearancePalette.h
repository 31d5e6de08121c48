#pragma once
// The palette stock widgets (line edits, scroll bars, menus) draw with, so they match the painted
// views when the appearance is forced rather than taken from the desktop.
#include <QPalette>

#include "ui/shared/theme/Appearance.h"

namespace tarvo {

// The style's own palette for light; a dark one built on it for dark.
QPalette paletteFor(Appearance appearance);

// At start, after the QApplication exists: when TARVO_APPEARANCE names an appearance, the application
// palette is set to match it; otherwise the desktop's palette stays.
void installEnvironmentPalette();

}  // namespace tarvo
