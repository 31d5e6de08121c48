/*
 * Paints the sign-in buttons from a look worked out afresh from the current state. Size hints, hit
 * test and painter each treat the link kind apart: it is sized to its text and shows focus by an
 * underline, while the other kinds have a fixed height, a rounded hit area and a focus ring.
 */
#include "ui/shared/buttons/AuthButton.h"

#include <QFontMetrics>
#include <QPainter>

#include "ui/shared/containers/InsetShape.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {

AuthButton::AuthButton(AuthButtonKind kind, const QString& text, QWidget* parent)
    : QPushButton(text, parent), kind_(kind) {
  setAutoDefault(false);
  setFlat(true);
  // Keyboard users reach it with Tab; a click does not leave a ring behind.
  setFocusPolicy(Qt::TabFocus);
  setFont(look().font);
  if (kind == AuthButtonKind::link) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
  } else {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  followAppearance(this);
}

AuthButtonLook AuthButton::look() const {
  return authButtonLook(kind_, isEnabled(), isDown(), currentAppearance());
}

void AuthButton::setLabelMargin(int margin) {
  labelMargin_ = margin;
  updateGeometry();
}

// The margin counts on both sides: at the default of 16, a label 100 wide asks for 132.
QSize AuthButton::sizeHint() const {
  const QFontMetrics metrics(look().font);
  const int textWidth = metrics.horizontalAdvance(text());
  if (kind_ == AuthButtonKind::link) return {textWidth, metrics.height()};
  return {textWidth + 2 * labelMargin_, AuthMetrics::controlHeight};
}

// In a tight layout a button other than a link may shrink to a square of the control height,
// narrower than its label.
QSize AuthButton::minimumSizeHint() const {
  if (kind_ == AuthButtonKind::link) return sizeHint();
  return {AuthMetrics::controlHeight, AuthMetrics::controlHeight};
}

// Clicks in the corners outside the rounded outline miss the button.
bool AuthButton::hitButton(const QPoint& pos) const {
  if (kind_ == AuthButtonKind::link) return rect().contains(pos);
  return roundedPath(QRectF(rect()), AuthMetrics::controlRadius).contains(QPointF(pos));
}

void AuthButton::paintEvent(QPaintEvent*) {
  const AuthButtonLook l = look();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(l.opacity);
  const QRectF box(rect());
  const qreal radius = AuthMetrics::controlRadius;
  if (l.fill) fillRounded(painter, box, radius, *l.fill);

  QFont font = l.font;
  font.setUnderline(l.underline || (kind_ == AuthButtonKind::link && hasFocus()));
  painter.setFont(font);
  painter.setPen(l.text);
  painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text());

  // Drawn after the label, so the overlay tints text and fill alike.
  if (l.pressedOverlay) fillRounded(painter, box, radius, *l.pressedOverlay);
  strokeRoundedInside(painter, box, radius, l.borderWidth, l.border);
  if (hasFocus() && kind_ != AuthButtonKind::link)
    strokeRoundedInside(painter, box, radius, 2, resolve(Theme::system::focusAccent, currentAppearance()));
}

}  // namespace tarvo
