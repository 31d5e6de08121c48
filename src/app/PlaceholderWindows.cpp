/*
 * Builds two plain Qt windows, a hub whose single label spells out the current selection and a
 * set-up window with one Done button, and hands them out through two factory functions. Both wrap
 * a ClosingWindow, whose close event they turn into their own onClose callback. The menu model is
 * walked once per window, in the constructor, to fill that window's menu bar. In the hub, show()
 * stores the section in the selection, and an observer on the selection rewrites the label.
 */
#include "app/PlaceholderWindows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/VersionTexts.h"
#include "platform/prefs/Preferences.h"
#include "support/NotificationCenter.h"

namespace tarvo {
namespace {

// The edit actions act on whatever widget has the focus, as the first responder would.
void invokeOnFocus(const char* method) {
  if (QWidget* focus = QApplication::focusWidget()) QMetaObject::invokeMethod(focus, method);
}

void installMenu(QMainWindow& window, const std::vector<MainMenuSection>& model) {
  for (const auto& section : model) {
    // A section with an empty title appears under the application's name.
    QMenu* menu = window.menuBar()->addMenu(section.title.empty() ? QStringLiteral("Tarvo AI")
                                                                  : QString::fromStdString(section.title));
    for (const auto& entry : section.entries) {
      // An entry without a title stands for a separator; its action and shortcut are ignored.
      if (entry.title.empty()) {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(QString::fromStdString(entry.title));
      if (!entry.shortcut.empty()) action->setShortcut(QKeySequence(QString::fromStdString(entry.shortcut)));
      // Copied into the lambda, because the model is only borrowed and need not outlive this call.
      const std::string name = entry.action;
      QObject::connect(action, &QAction::triggered, &window, [name, &window] {
        if (name == "about") {
          QMessageBox::about(&window, QStringLiteral("About Tarvo AI"),
                             QString::fromStdString("Tarvo AI\n" + versionLabel()));
        } else if (name == "quit") {
          QApplication::quit();
        } else if (name == "close") {
          window.close();
        } else {
          // Any other action is taken as the name of an invokable method on the focused widget:
          // with a QLineEdit focused, "copy" runs its copy() slot. Without a focused widget
          // nothing happens.
          invokeOnFocus(name.c_str());
        }
      });
    }
  }
}

class ClosingWindow final : public QMainWindow {
 public:
  std::function<void()> onClosing;

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Runs while the window is still on screen, so isVisible() is still true inside the callback;
    // Qt hides the window after the event is accepted.
    if (onClosing) onClosing();
    event->accept();  // hidden, not destroyed
  }
};

void centre(QWidget& window) {
  if (QScreen* screen = QApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // The window's own centre is subtracted because move() takes the top left corner: a 960x680
    // window on a 1920x1080 area at 0,0 goes to (959-479, 539-339) = (480, 200).
    window.move(area.center() - window.rect().center());
  }
}

class PlaceholderHub final : public HubWindow {
 public:
  explicit PlaceholderHub(const std::vector<MainMenuSection>& mainMenu) {
    window_.setWindowTitle(QStringLiteral("Tarvo AI"));
    window_.resize(960, 680);
    auto* label = new QLabel(&window_);
    label->setAlignment(Qt::AlignCenter);
    label_ = label;
    window_.setCentralWidget(label);
    installMenu(window_, mainMenu);
    window_.onClosing = [this] {
      NotificationCenter::defaultCenter().post(kHubWindowWillClose);
      if (onClose) onClose();
    };
    // Registered after label_ is set, since render() uses the label without a null check.
    selection_.observe([this] { render(); });
    centre(window_);
  }
  HubSelection& selection() override { return selection_; }
  void show(HubSection section) override {
    selection_.setCurrent(section);
    window_.show();
    window_.raise();
    window_.activateWindow();
    // Posted after the window is shown, and on each call, even when the hub was already open.
    NotificationCenter::defaultCenter().post(kHubWindowDidShow);
  }
  bool isVisible() const override { return window_.isVisible(); }

 private:
  void render() {
    std::string text = "Tarvo AI \u2014 " + std::string(rawValue(selection_.current()));
    if (auto pending = selection_.pendingSettingsSection())
      text += " (" + std::string(rawValue(*pending)) + ")";
    label_->setText(QString::fromStdString(text));
  }
  ClosingWindow window_;
  // Owned by window_ as its central widget, so it is not deleted here.
  QLabel* label_ = nullptr;
  HubSelection selection_;
};

class PlaceholderOnboarding final : public OnboardingWindow {
 public:
  explicit PlaceholderOnboarding(const std::vector<MainMenuSection>& mainMenu) {
    window_.setWindowTitle(QStringLiteral("Set up Tarvo"));
    window_.resize(640, 560);
    auto* body = new QWidget(&window_);
    auto* layout = new QVBoxLayout(body);
    layout->addWidget(new QLabel(QStringLiteral("Set up Tarvo"), body));
    auto* done = new QPushButton(QStringLiteral("Done"), body);
    layout->addWidget(done);
    window_.setCentralWidget(body);
    installMenu(window_, mainMenu);
    // The preference is stored first and the window closes last, so onClose follows onFinished.
    // Closing from the title bar runs onClose alone and leaves the preference as it was.
    // onFinished must not destroy this object, because window_ is used after it.
    QObject::connect(done, &QPushButton::clicked, &window_, [this] {
      Preferences::standard().set("onboardingComplete", true);
      if (onFinished) onFinished();
      window_.close();
    });
    window_.onClosing = [this] {
      if (onClose) onClose();
    };
    centre(window_);
  }
  void show() override {
    window_.show();
    window_.raise();
    window_.activateWindow();
  }
  bool isVisible() const override { return window_.isVisible(); }

 private:
  ClosingWindow window_;
};

}  // namespace

std::unique_ptr<HubWindow> makePlaceholderHub(const std::vector<MainMenuSection>& mainMenu) {
  return std::make_unique<PlaceholderHub>(mainMenu);
}

std::unique_ptr<OnboardingWindow> makePlaceholderOnboarding(const std::vector<MainMenuSection>& mainMenu) {
  return std::make_unique<PlaceholderOnboarding>(mainMenu);
}

}  // namespace tarvo
