#pragma once
// The bordered card of the sign-in and first-run screens (objectName "card"): always 380 wide, its
// content inset 16 on every side, a rounded fill with a hairline border and no shadow.
#include <QWidget>

namespace tarvo {

class AuthCard final : public QWidget {
  Q_OBJECT
 public:
  explicit AuthCard(Qt::Alignment alignment = Qt::AlignCenter, QWidget* parent = nullptr);

  // Takes the content (reparented to the card); it is offered the card's inner width, and a content
  // narrower than that (a maximum width) is placed by the card's alignment.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int contentHeight(int width) const;
  void placeContent();

  Qt::Alignment alignment_;
  QWidget* content_ = nullptr;
};

}  // namespace tarvo
