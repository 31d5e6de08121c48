#pragma once
// Rounded boxes whose border is drawn inside the edge, so a wider border never grows the shape.
#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace tarvo {

QPainterPath roundedPath(const QRectF& rect, qreal radius);
void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill);
void strokeRoundedInside(QPainter& painter, const QRectF& rect, qreal radius, qreal width,
                         const QColor& colour);
// A filled panel with a one-pixel border inside its edge: cards, wells, code boxes.
void paintPanel(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                const QColor& border);

}  // namespace tarvo
