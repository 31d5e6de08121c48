#include "ui/shared/buttons/HomeButtonStyle.h"

#include "ui/shared/theme/HomePalette.h"

namespace tarvo {
namespace {

constexpr QMarginsF kFilledPadding{14, 7, 14, 7};

HomeButtonLook secondary(bool enabled, bool pressed) {
  HomeButtonLook look;
  look.fill = HomePalette::controlFill;
  look.fillOpacity = pressed ? 0.7 : 1.0;
  look.border = HomePalette::border;
  look.label = enabled ? HomePalette::text : HomePalette::secondaryText;
  look.weight = QFont::Medium;
  look.padding = kFilledPadding;
  return look;
}

HomeButtonLook textOnly(const AppearanceColor& enabledColour, bool enabled, bool pressed) {
  HomeButtonLook look;
  look.label = enabled ? enabledColour : HomePalette::secondaryText;
  look.underline = pressed;
  return look;
}

}  // namespace

HomeButtonLook homeButtonLook(HomeButtonStyle::Kind kind, bool enabled, bool pressed) {
  switch (kind) {
    case HomeButtonStyle::Kind::primary: {
      // Disabled, the primary button gives up its accent fill for the secondary look.
      if (!enabled) return secondary(false, pressed);
      HomeButtonLook look;
      look.fill = pressed ? HomePalette::accentPressed : HomePalette::accent;
      look.label = HomePalette::onAccent;
      look.weight = QFont::DemiBold;
      look.padding = kFilledPadding;
      return look;
    }
    case HomeButtonStyle::Kind::secondary:
      return secondary(enabled, pressed);
    case HomeButtonStyle::Kind::link:
      return textOnly(HomePalette::link, enabled, pressed);
    case HomeButtonStyle::Kind::destructive:
      return textOnly(HomePalette::destructive, enabled, pressed);
  }
  return secondary(enabled, pressed);
}

}  // namespace tarvo
