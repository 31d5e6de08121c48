/*
 * Lays out one permission as a row: title on the left, status pill and optional settings button on
 * the right, and an optional detail widget below. The pill's text and tone are worked out from the
 * fields by one function, which the constructor calls before it builds the row.
 */
#include "ui/shared/PermissionRow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "support/PlatformTexts.h"
#include "ui/shared/Fonts.h"
#include "ui/shared/StatusPill.h"
#include "ui/shared/TextBlock.h"

namespace tarvo {

// A set needsAttention outranks granted: true gives warning even when granted, false gives good or
// neutral. Left unset, the choice is good or warning. So a missing permission with needsAttention
// false shows neutral.
PermissionRow::Pill PermissionRow::pill(const Fields& f) {
  const QString text =
      f.statusText.value_or(f.granted ? QStringLiteral("Granted") : QStringLiteral("Not granted"));
  SettingsPillTone tone;
  if (f.needsAttention)
    tone = *f.needsAttention ? SettingsPillTone::warning
                             : (f.granted ? SettingsPillTone::good : SettingsPillTone::neutral);
  else
    tone = f.granted ? SettingsPillTone::good : SettingsPillTone::warning;
  return {text, tone};
}

PermissionRow::PermissionRow(Fields fields, std::function<void()> openSettings, QWidget* detail,
                             QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("permissionrow"));
  const Pill look = pill(fields);
  pill_ = new StatusPill(look.text, look.tone);
  auto* title = new TextBlock(fields.title);
  title->setObjectName(QStringLiteral("title"));
  title->setFont(uiFont(13));

  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  line->addWidget(title, 0, Qt::AlignVCenter);
  line->addStretch(1);
  line->addWidget(pill_, 0, Qt::AlignVCenter);
  if (fields.showsButton) {
    button_ = new QPushButton(QString::fromUtf8(platformtexts::kOpenSystemSettings.data(),
                                                qsizetype(platformtexts::kOpenSystemSettings.size())));
    button_->setObjectName(QStringLiteral("openSettings"));
    button_->setFont(uiFont(13));
    // The connection keeps the callback, and an empty one makes the click do nothing.
    connect(button_, &QPushButton::clicked, this, [action = std::move(openSettings)] {
      if (action) action();
    });
    line->addWidget(button_, 0, Qt::AlignVCenter);
  }
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  stack->addLayout(line);
  // Adding it to the layout makes the detail a child of this row, which then owns it.
  if (detail) stack->addWidget(detail);
}

}  // namespace tarvo
