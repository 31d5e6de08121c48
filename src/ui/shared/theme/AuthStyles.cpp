#include "ui/shared/theme/AuthStyles.h"

#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Palette.h"

namespace tarvo {

AuthButtonLook authButtonLook(AuthButtonKind kind, bool enabled, bool pressed, Appearance appearance) {
  const auto c = [appearance](const AppearanceColor& colour) { return resolve(colour, appearance); };
  AuthButtonLook look;
  switch (kind) {
    case AuthButtonKind::primary:
      look.font = uiFont(13, QFont::DemiBold);
      if (enabled) {
        look.text = c(Palette::onAccent());
        look.fill = c(Palette::accent());
        if (pressed) look.pressedOverlay = QColor::fromRgbF(1, 1, 1, 0.14F);
      } else {
        look.text = c(Palette::secondaryText());
        look.fill = c(SystemPalette::textBackground());
        look.borderWidth = 1;
        look.border = c(Palette::hairline());
      }
      break;
    case AuthButtonKind::secondary: {
      look.font = uiFont(13, QFont::Medium);
      look.text = c(SystemPalette::label());
      QColor fill = c(SystemPalette::controlBackground());
      if (pressed) fill.setAlphaF(fill.alphaF() * 0.6F);
      look.fill = fill;
      look.borderWidth = 1;
      look.border = c(Palette::hairline());
      look.opacity = enabled ? 1 : 0.5;
      break;
    }
    case AuthButtonKind::link:
      look.font = uiFont(12);
      look.text = c(Palette::secondaryText());
      look.underline = pressed;
      look.fullWidth = false;
      break;
  }
  return look;
}

AuthFieldLook authFieldLook(bool focused, Appearance appearance) {
  return {
      .font = uiFont(13),
      .fill = resolve(SystemPalette::textBackground(), appearance),
      .borderWidth = focused ? 2.0 : 1.0,
      .border = resolve(focused ? SystemPalette::focusAccent() : Palette::hairline(), appearance),
      .placeholder = resolve(Palette::tertiaryText(), appearance),
  };
}

AuthCardLook authCardLook(Appearance appearance) {
  return {resolve(Palette::cardBackground(), appearance), resolve(Palette::hairline(), appearance), 1};
}

AuthDividerLook authDividerLook(Appearance appearance) {
  return {uiFont(11.5), resolve(Palette::tertiaryText(), appearance),
          resolve(Palette::hairline(), appearance)};
}

}  // namespace tarvo
