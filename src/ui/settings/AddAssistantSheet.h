#pragma once
// The add-assistant sheet's card: the title, what happens, the name field ("name"), an error line
// ("error") when the last try failed, and "Cancel" / "Add" ("cancel", "add"). "Add" is enabled only
// while the name, trimmed of white space and line breaks, is not empty; Return in the field does
// nothing.
#include <optional>
#include <string>

#include <QWidget>

class QAbstractButton;
class QLineEdit;

namespace tarvo {

class TextBlock;

class AddAssistantSheet final : public QWidget {
  Q_OBJECT
 public:
  explicit AddAssistantSheet(QWidget* parent = nullptr);

  void setError(const std::optional<std::string>& error);
  // Adding is under way: "Add" waits.
  void setBusy(bool busy);

  QLineEdit* nameField() const { return field_; }
  QAbstractButton* addButton() const { return add_; }

 signals:
  void nameChanged(const std::string& name);
  void cancelled();
  // "Add" pressed while enabled.
  void confirmed();

 private:
  void refreshAdd();

  QLineEdit* field_;
  TextBlock* error_;
  QAbstractButton* add_;
  bool busy_ = false;
};

}  // namespace tarvo
