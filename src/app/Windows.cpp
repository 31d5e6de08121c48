/*
 * Wraps the Hub and onboarding controllers in the interfaces the delegate uses, and gives both
 * windows the main menu's commands. The menu model is turned into Qt actions once, when a window
 * is built, so a model changed later does not reach an existing window. Triggered actions either
 * run an application or window command or go by name to the focused widget. Controller signals
 * come back out through the `onClose` and `onFinished` callbacks.
 */
#include "app/Windows.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>

#include "core/VersionTexts.h"
#include "ui/hub/HubWindowController.h"
#include "ui/onboarding/OnboardingWindowController.h"

namespace tarvo {
namespace {

// The edit actions act on whatever widget has the focus, as the first responder would.
void invokeOnFocus(const char* method) {
  // Looked up by name at run time: without a focused widget, or with one that lacks the method,
  // the command does nothing.
  if (QWidget* focus = QApplication::focusWidget()) QMetaObject::invokeMethod(focus, method);
}

enum class MenuBar { shown, shortcutsOnly };

// With `shortcutsOnly` the entries are the window's own actions: their shortcuts work, and no menu
// bar takes room in a window sized to its content.
void installMenu(QMainWindow& window, const std::vector<MainMenuSection>& model,
                 MenuBar bar = MenuBar::shown) {
  for (const auto& section : model) {
    // The application section has no title in the model and gets the product name here. Null means
    // no menu bar, and separators are then skipped.
    QMenu* menu =
        bar == MenuBar::shown
            ? window.menuBar()->addMenu(section.title.empty() ? QStringLiteral("Tarvo AI")
                                                              : QString::fromStdString(section.title))
            : nullptr;
    for (const auto& entry : section.entries) {
      if (entry.title.empty()) {
        if (menu) menu->addSeparator();
        continue;
      }
      // The window owns the action in both modes; a menu or widget it is added to does not take
      // ownership.
      auto* action = new QAction(QString::fromStdString(entry.title), &window);
      if (menu)
        menu->addAction(action);
      else
        window.addAction(action);
      if (!entry.shortcut.empty()) action->setShortcut(QKeySequence(QString::fromStdString(entry.shortcut)));
      // Copied, because the model is only borrowed for this call while the action can fire much
      // later.
      const std::string name = entry.action;
      // With the window as context the connection ends when the window is destroyed, so the
      // captured reference is not used after that.
      QObject::connect(action, &QAction::triggered, &window, [name, &window] {
        if (name == "about") {
          QMessageBox::about(&window, QStringLiteral("About Tarvo AI"),
                             QString::fromStdString("Tarvo AI\n" + versionLabel()));
        } else if (name == "quit") {
          QApplication::quit();
        } else if (name == "close") {
          window.close();
        } else {
          // What remains are the edit names, such as "undo" or "paste"; a new name in the model
          // lands here unless it gets its own branch.
          invokeOnFocus(name.c_str());
        }
      });
    }
  }
}

// The delegate keeps a window for the whole run; these forward to the window controllers.
class Hub final : public HubWindow {
 public:
  Hub(const std::vector<MainMenuSection>& mainMenu, HubWindowEvents& events, HubRootView::PageFactory pages)
      : controller_(events, std::move(pages)) {
    installMenu(controller_.window(), mainMenu);
    // `events` outlives the Hub, so the window serves as context: once it is destroyed, a later
    // signal no longer calls into this object.
    QObject::connect(&events, &HubWindowEvents::willClose, &controller_.window(), [this] {
      // Tested when the signal arrives, so the callback may be set after construction or not at
      // all.
      if (onClose) onClose();
    });
  }
  HubSelection& selection() override { return controller_.selection(); }
  void show(HubSection section) override { controller_.show(section); }
  bool isVisible() const override { return controller_.isVisible(); }

 private:
  HubWindowController controller_;
};

class Onboarding final : public OnboardingWindow {
 public:
  Onboarding(const std::vector<MainMenuSection>& mainMenu, const OnboardingServices& services)
      : controller_(services) {
    installMenu(controller_.window(), mainMenu, MenuBar::shortcutsOnly);
    // No context object is needed: the sender is a member, and its connections end with it.
    QObject::connect(&controller_, &OnboardingWindowController::finished, [this] {
      if (onFinished) onFinished();
    });
    QObject::connect(&controller_, &OnboardingWindowController::willClose, [this] {
      if (onClose) onClose();
    });
  }
  void show() override { controller_.show(); }
  bool isVisible() const override { return controller_.isVisible(); }

 private:
  OnboardingWindowController controller_;
};

}  // namespace

std::unique_ptr<HubWindow> makeHubWindow(const std::vector<MainMenuSection>& mainMenu,
                                         HubWindowEvents& events, HubRootView::PageFactory pages) {
  return std::make_unique<Hub>(mainMenu, events, std::move(pages));
}

std::unique_ptr<OnboardingWindow> makeOnboardingWindow(const std::vector<MainMenuSection>& mainMenu,
                                                       const OnboardingServices& services) {
  return std::make_unique<Onboarding>(mainMenu, services);
}

}  // namespace tarvo
