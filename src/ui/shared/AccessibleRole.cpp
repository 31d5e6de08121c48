/*
 * Gives a widget an accessible role at run time: the role is kept as a dynamic property, which a
 * factory reads when Qt asks for the widget's accessible interface.
 */
#include "ui/shared/AccessibleRole.h"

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
  // Static, so the factory is installed once, on the first call.
  static const bool installed = (QAccessible::installFactory(factory), true);
  (void)installed;
  widget->setProperty(kRoleProperty, int(role));
}

}  // namespace tarvo
