#pragma once
// One approved assistant: its name, a status pill and the button that revokes it, or removes it
// once revoked. Neither asks first. Found as "row:<grant id>"; the pill as "pill", the button as
// "revoke" or "remove".
#include <functional>

#include <QString>
#include <QWidget>

#include "assistants/AssistantGrant.h"
#include "support/LocalTime.h"
#include "ui/shared/theme/SettingsPillTone.h"

class QAbstractButton;

namespace tarvo {

class AssistantRow final : public QWidget {
  Q_OBJECT
 public:
  struct Pill {
    QString text;
    SettingsPillTone tone;
    friend bool operator==(const Pill&, const Pill&) = default;
  };
  // "Revoked", "Never called" or "Last called " with the date (medium style) and time (short).
  static Pill pill(const AssistantGrant& grant, const LocalTime& local = LocalTime());

  AssistantRow(const AssistantGrant& grant, std::function<void()> onRevoke, std::function<void()> onRemove,
               QWidget* parent = nullptr);

  QAbstractButton* button() const { return button_; }

 private:
  QAbstractButton* button_;
};

}  // namespace tarvo
