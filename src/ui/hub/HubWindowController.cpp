#include "ui/hub/HubWindowController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QScreen>

#include "support/NotificationCenter.h"

#include "ui/shared/containers/ManagedWindow.h"

namespace tarvo {
HubWindowController::HubWindowController(HubWindowEvents& events, HubRootView::PageFactory makePage)
    : events_(events) {
  auto window = std::make_unique<ManagedWindow>();
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setWindowTitle(QStringLiteral("Tarvo AI"));
  QObject::connect(window.get(), &ManagedWindow::willClose, [this] { windowWillClose(); });
  root_ = new HubRootView(selection_, std::move(makePage), window.get());
  window->setCentralWidget(root_);
  // Qt sizes the area below the title bar directly; the frame is the window manager's.
  window->resize(960, 680);
  centreOnScreen(*window);
  window_ = std::move(window);
}

HubWindowController::~HubWindowController() = default;

QMainWindow& HubWindowController::window() {
  return *window_;
}

void HubWindowController::show(HubSection section) {
  selection_.setCurrent(section);
  if (!placed_) {
    // Sized at the first show, so that a menu bar added by the owner leaves the page 960x680.
    // Later shows keep the frame the user gave the window.
    window_->resize(window_->sizeHint());
    centreOnScreen(*window_);
    placed_ = true;
  }
  if (window_->isMinimized())
    window_->showNormal();
  else
    window_->show();
  window_->raise();
  window_->activateWindow();
  NotificationCenter::defaultCenter().post(kDidShowNotification);
  emit events_.shown();
}

bool HubWindowController::isVisible() const {
  return window_->isVisible();
}

void HubWindowController::windowWillClose() {
  NotificationCenter::defaultCenter().post(kWillCloseNotification);
  emit events_.willClose();
}

}  // namespace tarvo
