// The hotkey rows and the key-cap recorder in each of its states, over in-memory shortcuts.
#include <QCoreApplication>
#include <QEnterEvent>
#include <QVBoxLayout>

#include "Shots.h"
#include "ui/settings/FakeShortcutControls.h"
#include "ui/settings/HotkeyRow.h"
#include "ui/settings/HotkeyRowModel.h"
#include "ui/shared/buttons/KeyCapRecorder.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/Fonts.h"

namespace tarvo::shots {
namespace {

// Each row is a heap-allocated child built on a model member, and each model is built on one of
// the two control sets. A model is brought to its state through shortcutChanged, while the loose
// recorders below the rows are set up directly.
class HotkeyRowsShot final : public QWidget {
 public:
  HotkeyRowsShot() {
    setAutoFillBackground(true);
    controls_.taken.insert("Ctrl+Alt+k");
    capture_ = std::make_unique<HotkeyRowModel>(hotkeys::HotkeyName::capture, controls_);
    pasteLast_ = std::make_unique<HotkeyRowModel>(hotkeys::HotkeyName::pasteLast, controls_);
    pasteLast_->shortcutChanged(hotkeys::Shortcut{"k", hotkeys::option});  // refused
    taken_ = std::make_unique<HotkeyRowModel>(hotkeys::HotkeyName::capture, takenControls_);
    // The text matches the shortcut tried on the next line, key k with control and option, so the
    // insert has to come before that call. This row has its own control set because it shows the
    // same hotkey name as the first one.
    takenControls_.taken.insert("Ctrl+Alt+k");
    taken_->shortcutChanged(hotkeys::Shortcut{"k", hotkeys::control | hotkeys::option});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(new HotkeyRow(*capture_));
    column->addWidget(new HotkeyRow(*pasteLast_));
    column->addWidget(new HotkeyRow(*taken_));
    column->addWidget(state("Hovered: the clear button", [](KeyCapRecorder* r) {
      r->setShortcut(hotkeys::Shortcut{"apostrophe", hotkeys::command});
      // Offscreen no pointer enters the recorder, so the hover is sent by hand. sendEvent delivers
      // before it returns, which lets the event live on the stack.
      QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
      QCoreApplication::sendEvent(r, &enter);
    }));
    column->addWidget(state("Listening", [](KeyCapRecorder* r) { r->startListening(); }));
    column->addWidget(state("Cleared", [](KeyCapRecorder*) {}));
    column->addStretch(1);
  }
  // Members are destroyed before QWidget deletes its children, so without this loop the rows would
  // outlive their models.
  ~HotkeyRowsShot() override {
    for (auto* child : findChildren<HotkeyRow*>(Qt::FindDirectChildrenOnly)) delete child;
  }
  QSize sizeHint() const override { return {560, 420}; }

 private:
  // Runs setUp when the recorder already sits in the line. An empty setUp, as for "Cleared",
  // leaves the recorder as constructed.
  template <class F>
  QWidget* state(const char* caption, F setUp) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new TextBlock(QString::fromLatin1(caption));
    text->setFont(uiFont(13));
    auto* recorder = new KeyCapRecorder;
    layout->addWidget(text, 1, Qt::AlignVCenter);
    layout->addWidget(recorder, 0, Qt::AlignVCenter);
    setUp(recorder);
    return line;
  }

  FakeShortcutControls controls_;
  FakeShortcutControls takenControls_;
  std::unique_ptr<HotkeyRowModel> capture_;
  std::unique_ptr<HotkeyRowModel> pasteLast_;
  std::unique_ptr<HotkeyRowModel> taken_;
};

const Register shots({
    {"hotkey-rows", [] { return std::make_unique<HotkeyRowsShot>(); }, {}},
});

}  // namespace
}  // namespace tarvo::shots
