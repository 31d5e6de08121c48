/*
 * Draws a button from the look of its kind, enabled flag and pressed state. Size and painting both
 * take the label's font and padding from that look, so a change to either must also update the
 * geometry. Colours are resolved at each repaint, and the focus ring shows only when the focus
 * came by Tab or Backtab.
 */
#include "ui/shared/buttons/HomeButton.h"

#include <cmath>

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {

HomeButton::HomeButton(const QString& text, HomeButtonStyle::Kind kind, QWidget* parent)
    : QAbstractButton(parent), kind_(kind) {
  setText(text);
  setFont(uiFont(HomeButtonLook::kFontPoints));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  followAppearance(this);
}

void HomeButton::setKind(HomeButtonStyle::Kind kind) {
  kind_ = kind;
  updateGeometry();
  update();
}

// A look without a weight uses the widget's own font, so a link follows a caller's setFont(); a
// look with one ignores that font.
QFont HomeButton::labelFont(const HomeButtonLook& look) const {
  QFont f = look.weight ? uiFont(HomeButtonLook::kFontPoints, *look.weight) : font();
  f.setUnderline(look.underline);
  return f;
}

QSize HomeButton::sizeHint() const {
  // Measured in the unpressed look: pressing never changes the size.
  const HomeButtonLook look = homeButtonLook(kind_, isEnabled(), false);
  const QFontMetricsF metrics(labelFont(look));
  const double w = metrics.horizontalAdvance(text()) + look.padding.left() + look.padding.right();
  const double h = metrics.height() + look.padding.top() + look.padding.bottom();
  // Rounded up so a fractional width does not clip the label: 61.2 plus 14 on each side is 89.2
  // and gives 90.
  return {int(std::ceil(w)), int(std::ceil(h))};
}

void HomeButton::paintEvent(QPaintEvent*) {
  const HomeButtonLook l = look();
  const Appearance appearance = currentAppearance();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards keeps the 1-wide border wholly inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (l.fill) {
    QColor fill = resolve(*l.fill, appearance);
    // Scales the colour's own alpha instead of replacing it, so a translucent fill stays in
    // proportion.
    fill.setAlphaF(fill.alphaF() * l.fillOpacity);
    painter.setPen(l.border ? QPen(resolve(*l.border, appearance), HomeButtonLook::kBorderWidth) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, HomeButtonLook::kCornerRadius, HomeButtonLook::kCornerRadius);
  }
  if (hasFocus() && keyboardFocus_) {
    QColor ring = resolve(Theme::home::link, appearance);
    ring.setAlphaF(0.6);
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), HomeButtonLook::kCornerRadius,
                            HomeButtonLook::kCornerRadius);
  }
  painter.setFont(labelFont(l));
  painter.setPen(resolve(l.label, appearance));
  painter.drawText(QRectF(rect()).marginsRemoved(l.padding), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// Disabling a primary button swaps its DemiBold label for the secondary look's Medium, which can
// change the width; hence new geometry as well as a repaint.
void HomeButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  if (event->type() == QEvent::FontChange || event->type() == QEvent::EnabledChange) updateGeometry();
  QAbstractButton::changeEvent(event);
}

void HomeButton::focusInEvent(QFocusEvent* event) {
  keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
}

}  // namespace tarvo
