#pragma once
// The small palette the sign-in, set-up, settings and assistants screens draw with: two brand colours
// that never change and light/dark pairs for the rest. Each is built once and lives for the process.
#include "ui/shared/theme/Appearance.h"

namespace tarvo::Palette {

const AppearanceColor& accent();         // enabled primary button fill, permission hint highlight
const AppearanceColor& onAccent();       // enabled primary button label
const AppearanceColor& secondaryText();  // secondary lines, link buttons, disabled primary label
const AppearanceColor& tertiaryText();   // captions, notes, divider label, field placeholder
const AppearanceColor& error();
const AppearanceColor& good();     // status marks: fine
const AppearanceColor& caution();  // status marks: needs attention
const AppearanceColor& subtle();   // status marks: neutral
const AppearanceColor& cardBackground();
// Translucent, so it darkens (light) or lightens (dark) whatever lies under it.
const AppearanceColor& hairline();

}  // namespace tarvo::Palette

namespace tarvo::SystemPalette {

// Stand-ins for the desktop's own control colours, so a view looks the same on every theme and the
// pure look functions stay pure.
const AppearanceColor& textBackground();     // inside text fields
const AppearanceColor& controlBackground();  // quiet button fill
const AppearanceColor& label();              // primary text
const AppearanceColor& focusAccent();        // keyboard focus rings

}  // namespace tarvo::SystemPalette
