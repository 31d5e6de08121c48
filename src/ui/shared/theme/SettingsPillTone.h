#pragma once
// The settings window's status marks: fine, needs attention, neutral.
#include "ui/shared/theme/Appearance.h"

namespace tarvo {

enum class SettingsPillTone { good, warning, neutral };

const AppearanceColor& settingsPillToneColor(SettingsPillTone tone);

}  // namespace tarvo
