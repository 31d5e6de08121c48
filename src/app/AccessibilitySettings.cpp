/*
 * Starts the first installed desktop settings program from a fixed list, opened at its
 * accessibility panel. Only a missing program leads on to the next one; a failed start is returned
 * as false.
 */
#include "app/AccessibilitySettings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace tarvo {

bool openAccessibilitySettings() {
  struct Program {
    const char* name;
    const char* panel;
  };
  static constexpr Program kPrograms[] = {
      {"gnome-control-center", "universal-access"},
      {"systemsettings", "kcm_access"},
  };
  for (const Program& program : kPrograms) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program.name));
    if (path.isEmpty()) continue;
    return QProcess::startDetached(path, {QString::fromLatin1(program.panel)});
  }
  return false;
}

}  // namespace tarvo
