/*
 * Collects a name and reports what the user does through signals, leaving the adding itself to the
 * listener. Typing emits nameChanged, and the buttons emit cancelled or confirmed. The listener
 * answers through setBusy and setError. refreshAdd alone decides whether "Add" is enabled, from
 * the field's text and the busy flag, so it has to run after either one changes.
 */
#include "ui/settings/AddAssistantSheet.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "support/Text.h"
#include "ui/shared/buttons/HomeButton.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {

AddAssistantSheet::AddAssistantSheet(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("addAssistantSheet"));
  setMinimumWidth(340);
  auto* title = new TextBlock(QStringLiteral("Add assistant"));
  title->setObjectName(QStringLiteral("title"));
  title->setFont(uiFont(13, QFont::Bold));
  title->setHeading(true);
  auto* note = new TextBlock(QStringLiteral(
      "Name the assistant you're approving (for example, \u201cClaude Desktop\u201d). Tarvo will generate a "
      "token for it."));
  note->setFont(uiFont(11));
  note->setColour(Theme::signIn::secondaryText);
  field_ = new QLineEdit;
  field_->setObjectName(QStringLiteral("name"));
  field_->setPlaceholderText(QStringLiteral("Assistant name"));
  field_->setAccessibleName(QStringLiteral("Assistant name"));
  field_->setMinimumWidth(280);
  field_->setFont(uiFont(13));
  error_ = new TextBlock;
  error_->setObjectName(QStringLiteral("error"));
  error_->setFont(uiFont(11.5));
  error_->setColour(Theme::signIn::error);
  // A hidden line takes no room in the layout until setError shows it.
  error_->hide();
  auto* cancel = new HomeButton(QStringLiteral("Cancel"), HomeButtonStyle::Kind::secondary);
  cancel->setObjectName(QStringLiteral("cancel"));
  add_ = new HomeButton(QStringLiteral("Add"), HomeButtonStyle::Kind::primary);
  add_->setObjectName(QStringLiteral("add"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(add_);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(20, 20, 20, 20);
  stack->setSpacing(12);
  stack->addWidget(title);
  stack->addWidget(note);
  stack->addWidget(field_);
  stack->addWidget(error_);
  stack->addLayout(buttons);

  // The button is refreshed first, so a listener that looks at it sees the state for the new text.
  // The name is sent untrimmed.
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
    refreshAdd();
    emit nameChanged(text.toStdString());
  });
  connect(cancel, &QAbstractButton::clicked, this, &AddAssistantSheet::cancelled);
  // The signal carries no name; a listener has it from nameChanged or reads it from nameField().
  connect(add_, &QAbstractButton::clicked, this, [this] {
    if (add_->isEnabled()) emit confirmed();
  });
  // The field starts empty, so "Add" starts disabled.
  refreshAdd();
}

// Passing no value clears and hides the line, while an empty string still shows it, blank.
void AddAssistantSheet::setError(const std::optional<std::string>& error) {
  error_->setText(error ? QString::fromStdString(*error) : QString());
  error_->setVisible(error.has_value());
}

// Only "Add" is held back; the field and "Cancel" stay usable. When busy ends, "Add" comes back
// only if the name is not blank.
void AddAssistantSheet::setBusy(bool busy) {
  busy_ = busy;
  refreshAdd();
}

void AddAssistantSheet::refreshAdd() {
  // A name of two spaces trims to nothing and keeps the button disabled, while " Claude " enables
  // it.
  add_->setEnabled(!busy_ && !text::trimWhitespaceAndNewlines(field_->text().toStdString()).empty());
}

}  // namespace tarvo
