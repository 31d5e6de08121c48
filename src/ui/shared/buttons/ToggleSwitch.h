#pragma once
// A labelled on/off switch: the caption, then a small rounded track whose knob slides to the
// accent-filled "on" side. A checkable button, so keyboards, screen readers and tests toggle it
// the usual way (`toggled`); greyed out when disabled, still showing its position.
#include <QAbstractButton>

#include "ui/shared/theme/Appearance.h"

class QPainter;

namespace tarvo {

class ToggleSwitch final : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kTrackWidth = 32;
  static constexpr int kTrackHeight = 18;
  static constexpr int kGap = 10;
  static constexpr double kFontPoints = 13;

  explicit ToggleSwitch(const QString& text, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A switch's off look in `track`: a plain track and, `inset` inside its leading end, the knob.
void paintSwitchOff(QPainter& painter, const QRectF& track, double inset, Appearance appearance);

}  // namespace tarvo
