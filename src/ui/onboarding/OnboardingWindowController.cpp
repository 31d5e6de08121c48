/*
 * Owns the set-up window and turns the end of the flow into a stored flag, a signal and a closed
 * window. The root view calls finish through a callback once it has stopped its polls and blanked
 * the saved step.
 */
#include "ui/onboarding/OnboardingWindowController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <nlohmann/json.hpp>

#include "platform/prefs/Preferences.h"
#include "ui/onboarding/OnboardingRootView.h"

#include "ui/shared/containers/ManagedWindow.h"

namespace tarvo {
OnboardingWindowController::OnboardingWindowController(const OnboardingServices& services)
    : preferences_(services.preferences) {
  auto window = std::make_unique<ManagedWindow>();
  // The unique_ptr owns the window, so closing must only hide it.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  // Titled and closable only: no minimise or maximise button, no resizing.
  window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::CustomizeWindowHint);
  window->setWindowTitle(QStringLiteral("Set up Tarvo"));
  connect(window.get(), &ManagedWindow::willClose, this, &OnboardingWindowController::willClose);
  std::weak_ptr<bool> alive = alive_;
  root_ = new OnboardingRootView(
      services,
      [this, alive] {
        if (alive.lock()) finish();
      },
      window.get());
  // The window takes ownership; root_ only points into it.
  window->setCentralWidget(root_);
  // The window follows its fixed-size content (and a menu bar, when one is added).
  window->layout()->setSizeConstraint(QLayout::SetFixedSize);
  // Centring needs the final size, so this comes first.
  window->adjustSize();
  centreOnScreen(*window);
  window_ = std::move(window);
}

OnboardingWindowController::~OnboardingWindowController() {
  *alive_ = false;
}

QMainWindow& OnboardingWindowController::window() {
  return *window_;
}

void OnboardingWindowController::show() {
  if (window_->isMinimized())
    window_->showNormal();
  else
    window_->show();
  window_->raise();
  window_->activateWindow();
}

bool OnboardingWindowController::isVisible() const {
  return window_->isVisible();
}

// The flag is stored before the signal, so listeners already see set-up as complete.
void OnboardingWindowController::finish() {
  preferences_.set(OnboardingModel::kCompleteKey, true);
  // Held locally, because the members are gone if a listener destroys the controller.
  std::weak_ptr<bool> alive = alive_;
  emit finished();
  if (!alive.lock()) return;  // the owner let go of the controller on finished()
  window_->close();
}

}  // namespace tarvo
