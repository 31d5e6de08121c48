#pragma once
// The three button looks of the sign-in and first-run screens: a filled primary action, a quiet
// secondary action and a link-like action. Painted from authButtonLook() of the current state.
#include <QPushButton>

#include "ui/shared/theme/AuthStyles.h"

namespace tarvo {

class AuthButton final : public QPushButton {
  Q_OBJECT
 public:
  AuthButton(AuthButtonKind kind, const QString& text, QWidget* parent = nullptr);

  AuthButtonKind kind() const { return kind_; }
  // Room each side of a filled button's label in its natural width.
  static constexpr int kLabelMargin = 16;
  void setLabelMargin(int margin);
  // What the button paints now: its kind, enabled flag, pressed state and the appearance.
  AuthButtonLook look() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  AuthButtonKind kind_;
  int labelMargin_ = kLabelMargin;
};

}  // namespace tarvo
