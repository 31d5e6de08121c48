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
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  followAppearance(this);
}

QSize ToggleSwitch::sizeHint() const {
  const QFontMetricsF metrics(font());
  const double w = metrics.horizontalAdvance(text()) + kGap + kTrackWidth + 2;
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

  const QRectF track(textWidth + kGap, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
  const double r = kTrackHeight / 2.0;
  // Off, the track's rim and knob carry the state, so both stand out from any page (3:1 or more).
  const QColor offMark = resolve(Theme::signIn::tertiaryText, appearance);
  if (isChecked()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(resolve(Theme::signIn::accent, appearance));
  } else {
    painter.setPen(QPen(offMark, 1));
    painter.setBrush(resolve(Theme::system::controlBackground, appearance));
  }
  painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
  const double knob = kTrackHeight - 4;
  const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
  painter.setPen(isChecked() ? QPen(QColor(0, 0, 0, 40), 0.5) : Qt::NoPen);
  painter.setBrush(isChecked() ? QColor(255, 255, 255) : offMark);
  painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
  if (hasFocus()) {
    painter.setPen(QPen(resolve(Theme::system::focusAccent, appearance), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), r + 2, r + 2);
  }
}

}  // namespace tarvo
