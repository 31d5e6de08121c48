/*
 * Chooses light or dark and picks the matching half of a colour pair. The only stored state is the
 * override, an atomic integer. The environment and the palette are read again on each query that
 * reaches them, so a change shows at the next call.
 */
#include "ui/shared/theme/Appearance.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

#include <QGuiApplication>

namespace tarvo {
namespace {

// -1: none; otherwise the Appearance value.
std::atomic<int> overrideValue{-1};

}  // namespace

std::optional<Appearance> environmentAppearance() {
  const char* value = std::getenv("TARVO_APPEARANCE");
  if (!value) return std::nullopt;
  const std::string_view text(value);
  if (text == "dark") return Appearance::dark;
  if (text == "light") return Appearance::light;
  return std::nullopt;
}

QColor resolve(const AppearanceColor& colour, Appearance appearance) {
  return appearance == Appearance::dark ? colour.dark : colour.light;
}

Appearance appearanceOf(const QPalette& palette) {
  // Lightness runs from 0 to 255: a window of 0x1E1E1E gives 30, so dark.
  return palette.color(QPalette::Window).lightness() < 128 ? Appearance::dark : Appearance::light;
}

Appearance currentAppearance() {
  if (const int forced = overrideValue.load(); forced >= 0) return static_cast<Appearance>(forced);
  if (const auto env = environmentAppearance()) return *env;
  // A plain QCoreApplication has no palette to ask, so it gets light, as does no application.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return appearanceOf(QGuiApplication::palette());
  return Appearance::light;
}

void setAppearanceOverride(std::optional<Appearance> appearance) {
  overrideValue.store(appearance ? static_cast<int>(*appearance) : -1);
}

}  // namespace tarvo
