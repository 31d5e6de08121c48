#pragma once
// Light or dark: every colour of the windows is a pair resolved against the appearance at paint time,
// so a change of the desktop's palette repaints without rebuilding anything. Nothing caches a resolved
// colour.
#include <optional>

#include <QColor>
#include <QPalette>

namespace tarvo {

enum class Appearance { light, dark };

// A colour with a light and a dark value (the same value twice for a fixed colour).
struct AppearanceColor {
  QColor light;
  QColor dark;

  static AppearanceColor fixed(QColor c) { return {c, c}; }
};

QColor resolve(const AppearanceColor& colour, Appearance appearance);

// Dark when the palette's window colour is dark.
Appearance appearanceOf(const QPalette& palette);

// What TARVO_APPEARANCE asks for ("dark"/"light"); nullopt when it is unset or says neither.
std::optional<Appearance> environmentAppearance();

// What the windows draw with now: the override if one is set, else TARVO_APPEARANCE ("dark"/"light"),
// else the application palette.
Appearance currentAppearance();

// Set by the screenshot tool and tests; nullopt goes back to the environment and palette.
void setAppearanceOverride(std::optional<Appearance> appearance);

}  // namespace tarvo
