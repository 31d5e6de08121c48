#pragma once
// A menu picker whose edge stands out from any page at 3:1 or more in either appearance, where the
// stock style draws it barely darker than the window. While it has the focus the style's own focus
// edge shows instead.
#include <QComboBox>

namespace tarvo {

class Picker final : public QComboBox {
  Q_OBJECT
 public:
  explicit Picker(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarvo
