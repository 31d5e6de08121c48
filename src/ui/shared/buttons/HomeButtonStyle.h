#pragma once
// The home views' buttons: a filled primary, an outlined secondary and two text-only kinds. The look
// of one state is a plain value so the painter and the tests read the same decision.
#include <optional>

#include <QFont>
#include <QMarginsF>

#include "ui/shared/theme/Appearance.h"

namespace tarvo {

struct HomeButtonStyle {
  enum class Kind { primary, secondary, link, destructive };
  Kind kind = Kind::primary;
};

// Colours stay unresolved: the painter resolves them against the appearance of the moment.
struct HomeButtonLook {
  static constexpr double kCornerRadius = 8;
  static constexpr double kBorderWidth = 1;
  static constexpr double kFontPoints = 13;

  std::optional<AppearanceColor> fill;  // absent: no background at all
  double fillOpacity = 1.0;
  std::optional<AppearanceColor> border;  // stroked on the fill's rounded rectangle
  AppearanceColor label;
  // kFontPoints at this weight; absent: the label keeps the font it was given.
  std::optional<QFont::Weight> weight;
  QMarginsF padding;
  bool underline = false;
};

HomeButtonLook homeButtonLook(HomeButtonStyle::Kind kind, bool enabled, bool pressed);

}  // namespace tarvo
