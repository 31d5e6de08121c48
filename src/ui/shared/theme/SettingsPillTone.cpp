#include "ui/shared/theme/SettingsPillTone.h"

#include "ui/shared/theme/Palette.h"

namespace tarvo {

const AppearanceColor& settingsPillToneColor(SettingsPillTone tone) {
  switch (tone) {
    case SettingsPillTone::good:
      return Palette::good();
    case SettingsPillTone::warning:
      return Palette::caution();
    case SettingsPillTone::neutral:
      return Palette::subtle();
  }
  return Palette::subtle();
}

}  // namespace tarvo
