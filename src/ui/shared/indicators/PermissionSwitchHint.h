#pragma once
// A drawing of the settings entry that gets switched on: its emblem, its name and its switch, on
// unless told it is still off. On this desktop that entry is the shared accessibility support, which
// "Set up Accessibility" turns on, not a switch per application. It takes no input; assistive
// technologies read it as one sentence.
#include <QIcon>
#include <QWidget>

namespace tarvo {

class PermissionSwitchHint final : public QWidget {
  Q_OBJECT
 public:
  static constexpr QSize kSize{300, 60};
  static constexpr int kIconSide = 36;
  static constexpr QSize kSwitchSize{42, 24};

  // The accessibility emblem unless a test hands another icon; a null icon draws the accent square.
  explicit PermissionSwitchHint(QWidget* parent = nullptr);
  PermissionSwitchHint(const QIcon& icon, QWidget* parent = nullptr);

  QRectF iconRect() const;
  QRectF switchRect() const;
  void setOn(bool on);
  bool isOn() const { return on_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QIcon icon_;
  bool on_ = true;
};

}  // namespace tarvo
