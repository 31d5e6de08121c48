#pragma once
// A holder whose content can collapse without being hidden: collapsed, it takes no height, is
// disabled (no clicks, no keyboard focus) and is left out of the accessibility tree, while the
// content stays "shown" for Qt, so work a widget starts when it first appears runs only once.
#include <QWidget>

namespace tarvo {

class CollapsibleBox final : public QWidget {
  Q_OBJECT
 public:
  // Takes ownership of `content`.
  explicit CollapsibleBox(QWidget* content, QWidget* parent = nullptr);

  void setCollapsed(bool collapsed);
  bool isCollapsed() const { return collapsed_; }
  QWidget* content() const { return content_; }

 private:
  QWidget* content_;
  bool collapsed_ = false;
};

}  // namespace tarvo
