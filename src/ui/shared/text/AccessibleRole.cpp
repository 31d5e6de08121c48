#include "ui/shared/text/AccessibleRole.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace tarvo {
namespace {

constexpr const char* kRoleProperty = "tarvoAccessibleRole";

QAccessibleInterface* factory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  const QVariant role = object->property(kRoleProperty);
  if (!role.isValid()) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

}  // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
  static const bool installed = (QAccessible::installFactory(factory), true);
  (void)installed;
  widget->setProperty(kRoleProperty, int(role));
  // Qt may already have made the element (a name set in a constructor does); drop it so the next
  // question builds it anew with this role.
  QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(widget);
  if (existing && existing->role() != role)
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

}  // namespace tarvo
