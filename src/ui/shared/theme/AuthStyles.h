#pragma once
// The shared look of the sign-in and first-run screens, as pure decisions: what colour, width and font
// each control draws with in a given state. The widgets (AuthButton, AuthField, AuthCard, AuthDivider)
// only paint what these return, so the looks are checked without pixels.
#include <optional>

#include <QColor>
#include <QFont>

#include "ui/shared/theme/Appearance.h"

namespace tarvo {

// Lengths shared by these controls, in logical pixels.
namespace AuthMetrics {
inline constexpr int cardWidth = 380;
inline constexpr int cardPadding = 16;
inline constexpr qreal cardRadius = 14;
inline constexpr int controlHeight = 34;  // fields and filled buttons
inline constexpr qreal controlRadius = 8;
inline constexpr int fieldHorizontalPadding = 10;
inline constexpr int dividerSpacing = 10;
}  // namespace AuthMetrics

enum class AuthButtonKind { primary, secondary, link };

struct AuthButtonLook {
  QFont font;
  QColor text;
  std::optional<QColor> fill;            // none: nothing behind the label
  std::optional<QColor> pressedOverlay;  // laid over the whole button, label included
  qreal borderWidth = 0;                 // drawn inside the edge
  QColor border;
  qreal opacity = 1;  // of the whole button
  bool underline = false;
  bool fullWidth = true;  // takes the width offered, controlHeight high; else the label's own size
};

AuthButtonLook authButtonLook(AuthButtonKind kind, bool enabled, bool pressed, Appearance appearance);

struct AuthFieldLook {
  QFont font;
  QColor fill;
  qreal borderWidth = 1;  // drawn inside the edge: the outer size never changes
  QColor border;
  QColor placeholder;
};

AuthFieldLook authFieldLook(bool focused, Appearance appearance);

struct AuthCardLook {
  QColor fill;
  QColor border;
  qreal borderWidth = 1;
};

AuthCardLook authCardLook(Appearance appearance);

struct AuthDividerLook {
  QFont font;
  QColor label;
  QColor line;  // 1 high
};

AuthDividerLook authDividerLook(Appearance appearance);

}  // namespace tarvo
