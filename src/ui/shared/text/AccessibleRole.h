#pragma once
// Painted widgets tell assistive technologies what they are: a text, a heading, an image. The widget
// reads as its accessibleName; set the role before the widget is first shown.
#include <QAccessible>

class QWidget;

namespace tarvo {

void setAccessibleRole(QWidget* widget, QAccessible::Role role);

}  // namespace tarvo
