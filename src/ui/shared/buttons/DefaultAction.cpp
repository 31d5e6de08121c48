#include "ui/shared/buttons/DefaultAction.h"

#include <QAbstractButton>
#include <QPointer>
#include <QShortcut>

namespace tarvo {

void bindDefaultAction(QWidget* card, QAbstractButton* primary) {
  if (!card || !primary) return;
  const QPointer<QAbstractButton> button(primary);
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    // Owned by the card: it lives and dies with it, and is live only while the focus is inside it.
    auto* shortcut = new QShortcut(QKeySequence(key), card);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    shortcut->setAutoRepeat(false);
    QObject::connect(shortcut, &QShortcut::activated, card, [button] {
      if (button && button->isEnabled() && button->isVisible()) button->click();
    });
  }
}

}  // namespace tarvo
