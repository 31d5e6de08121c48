#pragma once
// A labelled hairline divider ("or"): a line, the label, a line. Only painted, so screen readers do
// not read the label.
#include <QWidget>

namespace tarvo {

class AuthDivider final : public QWidget {
  Q_OBJECT
 public:
  explicit AuthDivider(const QString& label, QWidget* parent = nullptr);

  QString label() const { return label_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
};

}  // namespace tarvo
