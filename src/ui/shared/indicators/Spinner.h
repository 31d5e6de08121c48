#pragma once
// A small indeterminate progress spinner. It turns only where someone can see it: never under the
// offscreen platform (tests, screenshots) nor once tests switch animations off, so a rendering is
// always the same picture.
#include <QBasicTimer>
#include <QWidget>

namespace tarvo {

class Spinner final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSmall = 16;

  explicit Spinner(int diameter = kSmall, QWidget* parent = nullptr);

  static void setAnimationsSwitchedOff(bool off);
  static bool animates();
  bool isTurning() const { return timer_.isActive(); }

  QSize sizeHint() const override { return {diameter_, diameter_}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  int diameter_;
  int step_ = 0;
  QBasicTimer timer_;  // stops with the widget, so no tick outlives it
};

}  // namespace tarvo
