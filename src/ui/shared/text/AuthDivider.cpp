/*
 * Paints a label in the middle of the widget with a one-pixel line on either side. The hint and
 * the painting both measure the label in the look's font, and the lines share whatever width the
 * label and its two gaps leave over.
 */
#include "ui/shared/text/AuthDivider.h"

#include <QPainter>

#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/AuthStyles.h"

namespace tarvo {

AuthDivider::AuthDivider(const QString& label, QWidget* parent) : QWidget(parent), label_(label) {
  setObjectName(QStringLiteral("divider"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::NoFocus);
  followAppearance(this);
}

QSize AuthDivider::sizeHint() const {
  const QFontMetrics metrics(authDividerLook(Appearance::light).font);
  // The 24 on each side is the line length the hint asks for.
  return {metrics.horizontalAdvance(label_) + 2 * AuthMetrics::dividerSpacing + 2 * 24, metrics.height()};
}

void AuthDivider::paintEvent(QPaintEvent*) {
  const AuthDividerLook look = authDividerLook(currentAppearance());
  QPainter painter(this);
  painter.setFont(look.font);
  const int labelWidth = painter.fontMetrics().horizontalAdvance(label_);
  // When the label and gaps need the whole width, the lines shrink to nothing instead of going
  // negative. An odd leftover pixel, as in 101 / 2 = 50, widens the right gap.
  const int lineWidth = std::max(0, (width() - labelWidth - 2 * AuthMetrics::dividerSpacing) / 2);
  const int lineY = height() / 2;
  painter.fillRect(QRect(0, lineY, lineWidth, 1), look.line);
  painter.fillRect(QRect(width() - lineWidth, lineY, lineWidth, 1), look.line);
  painter.setPen(look.label);
  painter.drawText(QRect(lineWidth + AuthMetrics::dividerSpacing, 0, labelWidth, height()),
                   Qt::AlignCenter | Qt::TextSingleLine, label_);
}

}  // namespace tarvo
