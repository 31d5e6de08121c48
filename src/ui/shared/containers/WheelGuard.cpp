#include "ui/shared/containers/WheelGuard.h"

#include <QEvent>
#include <QWidget>

namespace tarvo {

WheelGuard::WheelGuard(QWidget* control) : QObject(control) {
  control->setFocusPolicy(Qt::StrongFocus);
  control->installEventFilter(this);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus()) return false;
  // Ignored and filtered: the control never sees it, and the application hands it to the parent.
  event->ignore();
  return true;
}

}  // namespace tarvo
