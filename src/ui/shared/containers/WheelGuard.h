#pragma once
// Keeps a passing mouse wheel from changing a control (a picker, a spin box, a slider): the
// control takes the wheel only while it has the keyboard focus, which a click or Tab gives it and
// the wheel never does; otherwise the wheel goes on to the page around it, which scrolls.
#include <QObject>

class QWidget;

namespace tarvo {

class WheelGuard final : public QObject {
 public:
  // Owned by `control`.
  explicit WheelGuard(QWidget* control);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tarvo
