/*
 * Picks fonts, colours, widths and opacity for the sign-in controls from their state and the
 * appearance alone. Colour pairs are resolved here, so a returned look fits only the appearance
 * passed in and has to be asked for again after a change. Members a branch leaves alone keep the
 * defaults declared in the struct.
 */
#include "ui/shared/theme/AuthStyles.h"

#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {

AuthButtonLook authButtonLook(AuthButtonKind kind, bool enabled, bool pressed, Appearance appearance) {
  const auto c = [appearance](const AppearanceColor& colour) { return resolve(colour, appearance); };
  AuthButtonLook look;
  switch (kind) {
    case AuthButtonKind::primary:
      look.font = uiFont(13, QFont::DemiBold);
      // A disabled primary button takes an outlined look and ignores the press.
      if (enabled) {
        look.text = c(Theme::signIn::onAccent);
        look.fill = c(Theme::signIn::accent);
        if (pressed) look.pressedOverlay = QColor::fromRgbF(1, 1, 1, 0.14F);
      } else {
        look.text = c(Theme::signIn::secondaryText);
        look.fill = c(Theme::system::textBackground);
        look.borderWidth = 1;
        look.border = c(Theme::signIn::hairline);
      }
      break;
    case AuthButtonKind::secondary: {
      look.font = uiFont(13, QFont::Medium);
      look.text = c(Theme::system::label);
      QColor fill = c(Theme::system::controlBackground);
      // Scales the colour's own alpha, so an opaque fill drops to 0.6 and a translucent one drops
      // in proportion.
      if (pressed) fill.setAlphaF(fill.alphaF() * 0.6F);
      look.fill = fill;
      look.borderWidth = 1;
      look.border = c(Theme::signIn::hairline);
      look.opacity = enabled ? 1 : 0.5;
      break;
    }
    case AuthButtonKind::link:
      look.font = uiFont(12);
      look.text = c(Theme::signIn::secondaryText);
      // With no fill or border, the underline is a link's only sign of a press.
      look.underline = pressed;
      look.fullWidth = false;
      break;
  }
  return look;
}

AuthFieldLook authFieldLook(bool focused, Appearance appearance) {
  return {
      .font = uiFont(13),
      .fill = resolve(Theme::system::textBackground, appearance),
      .borderWidth = focused ? 2.0 : 1.0,
      .border = resolve(focused ? Theme::system::focusAccent : Theme::signIn::hairline, appearance),
      .placeholder = resolve(Theme::signIn::tertiaryText, appearance),
  };
}

AuthCardLook authCardLook(Appearance appearance) {
  return {resolve(Theme::signIn::cardBackground, appearance), resolve(Theme::signIn::hairline, appearance),
          1};
}

AuthDividerLook authDividerLook(Appearance appearance) {
  return {uiFont(11.5), resolve(Theme::signIn::tertiaryText, appearance),
          resolve(Theme::signIn::hairline, appearance)};
}

}  // namespace tarvo
