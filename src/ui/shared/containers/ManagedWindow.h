#pragma once
// The top-level window our controllers own: it reports a real close (Qt also sends close events
// to windows that are already hidden) and can be centred on its screen.
#include <QMainWindow>

class QCloseEvent;

namespace tarvo {

class ManagedWindow final : public QMainWindow {
  Q_OBJECT
 signals:
  void willClose();

 protected:
  void closeEvent(QCloseEvent* event) override;
};

void centreOnScreen(QWidget& window);

}  // namespace tarvo
