/*
 * Loads the bundled icon but keeps it only if it renders at 16 by 16, else asks the theme.
 */
#include "ui/shared/theme/AppIcon.h"

#include "platform/bundle/Bundle.h"

namespace tarvo {

QIcon appIcon() {
  if (const auto file = bundle::resource("AppIcon", "svg")) {
    QIcon icon(QString::fromStdString(file->string()));
    if (!icon.pixmap(16, 16).isNull()) return icon;
  }
  return QIcon::fromTheme(QStringLiteral("tarvo-ai"));
}

}  // namespace tarvo
