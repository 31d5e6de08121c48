/*
 * Maps a button kind with its enabled and pressed flags to a plain look. Two helpers cover the
 * outlined and the text-only kinds; the enabled primary is built in place.
 */
#include "ui/shared/buttons/HomeButtonStyle.h"

#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

constexpr QMarginsF kFilledPadding{14, 7, 14, 7};

HomeButtonLook secondary(bool enabled, bool pressed) {
  HomeButtonLook look;
  look.fill = Theme::home::controlFill;
  // Pressing thins only the fill; border and label keep their strength.
  look.fillOpacity = pressed ? 0.7 : 1.0;
  look.border = Theme::home::border;
  look.label = enabled ? Theme::home::text : Theme::home::secondaryText;
  look.weight = QFont::Medium;
  look.padding = kFilledPadding;
  return look;
}

// Fill, border, weight and padding stay at their defaults, so the label keeps the button's font
// with no room around it. Disabled, link and destructive look the same.
HomeButtonLook textOnly(const AppearanceColor& enabledColour, bool enabled, bool pressed) {
  HomeButtonLook look;
  look.label = enabled ? enabledColour : Theme::home::secondaryText;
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
      look.fill = pressed ? Theme::home::accentPressed : Theme::home::accent;
      look.label = Theme::home::onAccent;
      look.weight = QFont::DemiBold;
      look.padding = kFilledPadding;
      return look;
    }
    case HomeButtonStyle::Kind::secondary:
      return secondary(enabled, pressed);
    case HomeButtonStyle::Kind::link:
      return textOnly(Theme::home::link, enabled, pressed);
    case HomeButtonStyle::Kind::destructive:
      return textOnly(Theme::home::destructive, enabled, pressed);
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // about a kind it misses.
  return secondary(enabled, pressed);
}

}  // namespace tarvo
