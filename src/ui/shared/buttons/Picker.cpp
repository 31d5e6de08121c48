#include "ui/shared/buttons/Picker.h"

#include <QPainter>

#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {

Picker::Picker(QWidget* parent) : QComboBox(parent) {
  followAppearance(this);
}

void Picker::paintEvent(QPaintEvent* event) {
  QComboBox::paintEvent(event);
  if (hasFocus()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Over the style's outline, in the colour a switch's rim has.
  painter.setPen(QPen(resolve(Theme::signIn::tertiaryText, currentAppearance()), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
}

}  // namespace tarvo
