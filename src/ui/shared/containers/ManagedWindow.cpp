/*
 * Signals the close of a window that is still visible, accepts every close event, and centres a
 * window, decorations included, in its screen's available area.
 */
#include "ui/shared/containers/ManagedWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>

namespace tarvo {

void ManagedWindow::closeEvent(QCloseEvent* event) {
  if (isVisible()) emit willClose();
  event->accept();
}

void centreOnScreen(QWidget& window) {
  QScreen* screen = window.screen() ? window.screen() : QApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

}  // namespace tarvo
