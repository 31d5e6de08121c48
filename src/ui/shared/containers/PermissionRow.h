#pragma once
// One permission on the settings page: its title, a status pill, optionally a button to the desktop's
// settings ("openSettings"), and an optional detail below. Found as "permissionrow"; the title as
// "title", the pill as "pill".
#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

#include "ui/shared/theme/SettingsPillTone.h"

class QAbstractButton;

namespace tarvo {

class StatusPill;

class PermissionRow final : public QWidget {
  Q_OBJECT
 public:
  struct Fields {
    QString title;
    bool granted = false;
    std::optional<QString> statusText;
    std::optional<bool> needsAttention;
    bool showsButton = false;
  };
  struct Pill {
    QString text;
    SettingsPillTone tone;
    friend bool operator==(const Pill&, const Pill&) = default;
  };
  // The pill's words and tone for a row's state.
  static Pill pill(const Fields& fields);

  // Takes ownership of `detail` (none: no detail).
  PermissionRow(Fields fields, std::function<void()> openSettings, QWidget* detail = nullptr,
                QWidget* parent = nullptr);

  // Shows a new state in place (the pill and whether the button shows).
  void setFields(const Fields& fields);

  StatusPill* statusPill() const { return pill_; }
  QAbstractButton* button() const { return button_; }

 private:
  StatusPill* pill_;
  QAbstractButton* button_ = nullptr;
};

}  // namespace tarvo
