#pragma once
// The status item as a QSystemTrayIcon with a QMenu mirrored from the plain menu model. The icon
// is created once the desktop's tray host is there (a StatusNotifierWatcher on the session bus, or
// an XEmbed tray) or after a bounded wait, whichever comes first; the menu model is kept and
// applied then. Messages go to the tray's balloon while a tray host shows the icon, else to the
// desktop's notification service. GUI thread only; build it after the QApplication exists.
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/statusitem/StatusItem.h"
#include "platform/statusitem/linux/FreedesktopNotifier.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace tarvo::statusitem {

class TrayStatusItem final : public QObject, public StatusItem {
 public:
  // How long to wait for a tray host before creating the icon anyway.
  static constexpr int kHostWaitMs = 5000;

  TrayStatusItem();
  ~TrayStatusItem() override;

  void setMenu(std::vector<MenuItem> items) override;
  void updateItem(std::size_t index, const MenuItem& item) override;
  void setImage(const TrayImage& image) override;
  void setMenuWillOpen(std::function<void()> handler) override;
  void setOnActivate(std::function<void(const std::string& id)> handler) override;
  void showMessage(const std::string& title, const std::string& text, MessageKind kind) override;
  bool isVisible() const override;

  // The menu itself (tests and the composition root).
  QMenu* menu() const { return menu_.get(); }
  bool iconCreated() const { return icon_ != nullptr; }

  static bool trayHostPresent();

 private:
  void createIcon();
  void apply(QAction* action, const MenuItem& item);
  // Keeps the open menu inside its screen's free area when it changes size.
  bool eventFilter(QObject* watched, QEvent* event) override;

  std::unique_ptr<QMenu> menu_;
  std::vector<QAction*> actions_;
  std::vector<MenuItem> items_;
  QSystemTrayIcon* icon_ = nullptr;
  QTimer* poll_ = nullptr;
  int waitedMs_ = 0;
  TrayImage image_;
  std::function<void()> willOpen_;
  std::function<void(const std::string&)> activate_;
  FreedesktopNotifier notifier_;
};

}  // namespace tarvo::statusitem
