/*
 * Builds, fills and strokes rounded rectangles; paintPanel() fills first so that the border lies
 * on top.
 */
#include "ui/shared/containers/InsetShape.h"

#include <algorithm>

#include <QPainter>

namespace tarvo {

QPainterPath roundedPath(const QRectF& rect, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill) {
  painter.fillPath(roundedPath(rect, radius), fill);
}

void strokeRoundedInside(QPainter& painter, const QRectF& rect, qreal radius, qreal width,
                         const QColor& colour) {
  // A width of 0 must stop here, because Qt draws such a pen as a one-pixel line, not as nothing.
  if (width <= 0 || colour.alpha() == 0) return;
  const qreal half = width / 2;
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(colour, width));
  // With radius 10 and width 2 the path lies 1 inside with radius 9, so the stroke's outer edge
  // has radius 10 again.
  painter.drawPath(roundedPath(rect.adjusted(half, half, -half, -half), std::max<qreal>(0, radius - half)));
  painter.restore();
}

void paintPanel(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                const QColor& border) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  fillRounded(painter, rect, radius, fill);
  strokeRoundedInside(painter, rect, radius, 1, border);
  painter.restore();
}

}  // namespace tarvo
