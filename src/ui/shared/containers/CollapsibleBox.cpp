/*
 * Shuts content away by capping the holder's height at zero and disabling it, while the child
 * itself stays shown. The accessibility interface reads the holder's collapsed flag at each query,
 * so there is no second state to keep in step.
 */
#include "ui/shared/containers/CollapsibleBox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVBoxLayout>

namespace tarvo {
namespace {

class CollapsibleBoxAccessible final : public QAccessibleWidget {
 public:
  explicit CollapsibleBoxAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}
  int childCount() const override { return collapsed() ? 0 : QAccessibleWidget::childCount(); }
  QAccessibleInterface* child(int index) const override {
    return collapsed() ? nullptr : QAccessibleWidget::child(index);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return collapsed() ? -1 : QAccessibleWidget::indexOfChild(child);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (collapsed()) s.invisible = true;
    return s;
  }

 private:
  bool collapsed() const { return static_cast<CollapsibleBox*>(widget())->isCollapsed(); }
};

QAccessibleInterface* makeAccessible(const QString& className, QObject* object) {
  // Matched by full name: if the class or its namespace is renamed, this string must follow, or
  // boxes get Qt's plain widget interface.
  if (className == QLatin1String("tarvo::CollapsibleBox") && object && object->isWidgetType())
    return new CollapsibleBoxAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

CollapsibleBox::CollapsibleBox(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
  // A static initialiser runs once however many boxes are built, so the factory is installed a
  // single time.
  static const bool installed = [] {
    QAccessible::installFactory(makeAccessible);
    return true;
  }();
  (void)installed;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Leaves the box's minimum and maximum size to setCollapsed().
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  layout->addWidget(content_, 0, Qt::AlignTop);
}

void CollapsibleBox::setCollapsed(bool collapsed) {
  if (collapsed == collapsed_) return;
  collapsed_ = collapsed;
  setMinimumHeight(0);
  setMaximumHeight(collapsed ? 0 : QWIDGETSIZE_MAX);
  // Disabling reaches the content through its parent, and a content that was disabled explicitly
  // stays so after expanding.
  setEnabled(!collapsed);
  updateGeometry();
  if (QAccessible::isActive()) {
    // Tells a listening client that the list of children changed, so it asks again.
    QAccessibleEvent event(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace tarvo
