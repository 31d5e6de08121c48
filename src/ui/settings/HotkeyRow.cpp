/*
 * Builds one shortcut row and keeps it in step with its model. The recorder reports edits and the
 * start and end of listening; the row passes these on to the model and afterwards reads the result
 * back through refresh(). What is shown is therefore what the model ended up with, not what was
 * typed, and a refused chord gives way to the restored one.
 */
#include "ui/settings/HotkeyRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/settings/HotkeyRowModel.h"
#include "ui/shared/buttons/KeyCapRecorder.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

// Starts hidden, and a hidden widget takes no room in the layout, so a row without messages stays
// one line high.
TextBlock* message(const char* name, const AppearanceColor& colour) {
  auto* block = new TextBlock;
  block->setObjectName(QString::fromLatin1(name));
  block->setFont(uiFont(HotkeyRow::kMessagePoints));
  block->setColour(colour);
  block->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  block->hide();
  return block;
}

}  // namespace

QString HotkeyRow::label(hotkeys::HotkeyName name) {
  return name == hotkeys::HotkeyName::capture ? QStringLiteral("Capture what's on screen")
                                              : QStringLiteral("Paste your last capture");
}

HotkeyRow::HotkeyRow(HotkeyRowModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      recorder_(new KeyCapRecorder),
      rejection_(message("rejection", Theme::signIn::error)),
      grabProblem_(message("grabProblem", Theme::signIn::caution)) {
  setObjectName(QStringLiteral("hotkey:") + QString::fromLatin1(hotkeys::identifier(model.name())));
  auto* caption = new TextBlock(label(model.name()));
  caption->setObjectName(QStringLiteral("label"));
  caption->setFont(uiFont(kLabelPoints));
  recorder_->setAccessibleName(caption->text());

  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(caption, 0, Qt::AlignVCenter);
  line->addStretch(1);
  line->addWidget(recorder_, 0, Qt::AlignVCenter);
  // Installing this layout on the row makes the widgets added to it, and those in the line,
  // children of the row; they were created without a parent.
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  stack->addLayout(line);
  stack->addWidget(rejection_);
  stack->addWidget(grabProblem_);

  connect(recorder_, &KeyCapRecorder::shortcutEdited, this,
          [this](const std::optional<hotkeys::Shortcut>& value) {
            // The model may store something other than `value`, which is why the recorder is set
            // again from the model.
            model_.shortcutChanged(value);
            refresh();
          });
  connect(recorder_, &KeyCapRecorder::listeningChanged, this, [this](bool listening) {
    model_.listeningChanged(listening);
    if (!listening) refresh();  // the grab is back: its outcome is known again
  });
  refresh();
}

HotkeyRow::~HotkeyRow() {
  // The recorder, a child, goes after this row and may still stop listening then.
  recorder_->disconnect(this);
  // Ends a pause that is still on. When the row was not listening the model ignores the call, so
  // the grabs are not resumed twice.
  model_.listeningChanged(false);
}

void HotkeyRow::refresh() {
  recorder_->setShortcut(model_.shortcut());
  const auto show = [](TextBlock* block, const std::optional<std::string>& text) {
    block->setText(text ? QString::fromStdString(*text) : QString());
    block->setVisible(text.has_value());
  };
  show(rejection_, model_.rejectionMessage());
  // While the recorder listens our own grabs are let go, so there is no outcome to report until it
  // stops.
  show(grabProblem_, recorder_->isListening() ? std::nullopt : model_.grabProblem());
}

}  // namespace tarvo
