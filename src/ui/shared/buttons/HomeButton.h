#pragma once
// A push button painted in one of the home button kinds; its enabled flag and pressed state pick the
// look. The text kinds draw in the widget's own font (13 pt unless the caller sets another).
#include <QAbstractButton>

#include "ui/shared/buttons/HomeButtonStyle.h"

namespace tarvo {

class HomeButton final : public QAbstractButton {
  Q_OBJECT
 public:
  explicit HomeButton(const QString& text, HomeButtonStyle::Kind kind = HomeButtonStyle::Kind::primary,
                      QWidget* parent = nullptr);

  HomeButtonStyle::Kind kind() const { return kind_; }
  void setKind(HomeButtonStyle::Kind kind);
  // The look of the current state.
  HomeButtonLook look() const { return homeButtonLook(kind_, isEnabled(), isDown()); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  QFont labelFont(const HomeButtonLook& look) const;

  HomeButtonStyle::Kind kind_;
  bool keyboardFocus_ = false;
};

}  // namespace tarvo
