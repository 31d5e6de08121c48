/*
 * Paints a row of rounded bars whose number and fill come from one small value. The constructor
 * and later callers both go through setStrip, which stores the value and asks for a new layout and
 * a repaint. sizeHint and paintEvent then read that stored value, so the hinted width matches what
 * is drawn.
 */
#include "ui/onboarding/ProgressStrip.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {

ProgressStripView::ProgressStripView(ProgressStrip strip, QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  followAppearance(this);
  setStrip(strip);
}

void ProgressStripView::setStrip(ProgressStrip strip) {
  // A count of 0 would make sizeHint return a width of -6, so the count is raised to 1 before it
  // is stored.
  strip.count = std::max(1, strip.count);
  strip_ = strip;
  setAccessibleName(QString::fromStdString(strip_.accessibilityLabel()));
  updateGeometry();
  update();
}

QSize ProgressStripView::sizeHint() const {
  return {strip_.count * kSegmentWidth + (strip_.count - 1) * kSpacing, kSegmentHeight};
}

void ProgressStripView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const Appearance appearance = currentAppearance();
  QColor empty = resolve(Theme::system::label, appearance);
  empty.setAlphaF(0.16F);
  const QColor filled = resolve(Theme::signIn::secondaryText, appearance);
  const int top = (height() - kSegmentHeight) / 2;
  for (int i = 1; i <= strip_.count; ++i) {
    // i starts at 1, so the third capsule begins at 2 * (36 + 6) = 84.
    const QRectF capsule((i - 1) * (kSegmentWidth + kSpacing), top, kSegmentWidth, kSegmentHeight);
    painter.setBrush(strip_.isFilled(i) ? filled : empty);
    painter.drawRoundedRect(capsule, kSegmentHeight / 2.0, kSegmentHeight / 2.0);
  }
}

}  // namespace tarvo
