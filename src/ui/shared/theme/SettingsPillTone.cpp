/*
 * Maps each status tone to its colour in the sign-in palette.
 */
#include "ui/shared/theme/SettingsPillTone.h"

#include "ui/shared/theme/Theme.h"

namespace tarvo {

const AppearanceColor& settingsPillToneColor(SettingsPillTone tone) {
  switch (tone) {
    case SettingsPillTone::good:
      return Theme::signIn::good;
    case SettingsPillTone::warning:
      return Theme::signIn::caution;
    case SettingsPillTone::neutral:
      return Theme::signIn::subtle;
  }
  // A value outside the enum is drawn as neutral.
  return Theme::signIn::subtle;
}

}  // namespace tarvo
