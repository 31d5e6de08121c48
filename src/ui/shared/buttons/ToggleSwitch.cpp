/*
 * Draws a caption with a switch track to its right and asks for just enough room for both.
 * sizeHint() and paintEvent() measure the text with the same font and the same constants, so a
 * change to the arrangement has to be made in both. The base button holds the checked state, which
 * is read afresh at each paint.
 */
#include "ui/shared/buttons/ToggleSwitch.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {

ToggleSwitch::ToggleSwitch(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setCheckable(true);
  setFont(uiFont(kFontPoints));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // Fixed both ways, so a layout adds no spare width, which would be clickable blank space because
  // hitButton() takes the whole rectangle.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  followAppearance(this);
}

QSize ToggleSwitch::sizeHint() const {
  const QFontMetricsF metrics(font());
  const double w = metrics.horizontalAdvance(text()) + kGap + kTrackWidth + 2;
  // Rounded up, since rounding down could cut a fraction off the caption or the track.
  return {int(std::ceil(w)), int(std::ceil(std::max<double>(metrics.height(), kTrackHeight + 2)))};
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  const Appearance appearance = currentAppearance();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(0.45);
  const QFontMetricsF metrics(font());
  const double textWidth = metrics.horizontalAdvance(text());
  painter.setFont(font());
  painter.setPen(resolve(Theme::system::label, appearance));
  painter.drawText(QRectF(0, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());

  // Centred vertically: in a widget 20 high the track's top is at (20 - 18) / 2 = 1.
  const QRectF track(textWidth + kGap, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
  const double r = kTrackHeight / 2.0;
  if (isChecked()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(resolve(Theme::signIn::accent, appearance));
    painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    // Leaves 2 free on each side: the knob is 18 - 4 = 14 across and starts 32 - 2 - 14 = 16 into
    // the track.
    const double knob = kTrackHeight - 4;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QRectF(track.right() - 2 - knob, track.top() + 2, knob, knob));
  } else {
    paintSwitchOff(painter, track, 2, appearance);
  }
  if (hasFocus()) {
    painter.setPen(QPen(resolve(Theme::system::focusAccent, appearance), 2));
    painter.setBrush(Qt::NoBrush);
    // The radius grows by the same 2 as the rectangle, which keeps the ring parallel to the track.
    painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), r + 2, r + 2);
  }
}

// Off, the track's rim and knob carry the state, so both stand out from any page (3:1 or more).
void paintSwitchOff(QPainter& painter, const QRectF& track, double inset, Appearance appearance) {
  const QColor mark = resolve(Theme::signIn::tertiaryText, appearance);
  const double r = track.height() / 2;
  painter.setPen(QPen(mark, 1));
  painter.setBrush(resolve(Theme::system::controlBackground, appearance));
  // A pen straddles its path, so moving in by half its width keeps the rim within `track`.
  painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
  const double knob = track.height() - 2 * inset;
  painter.setPen(Qt::NoPen);
  painter.setBrush(mark);
  painter.drawEllipse(QRectF(track.left() + inset, track.top() + inset, knob, knob));
}

}  // namespace tarvo
