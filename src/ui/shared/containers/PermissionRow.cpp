/*
 * Lays out a title, a status pill and a settings button in one line, above an optional detail
 * widget. pill() turns the fields into text and tone for both the constructor and setFields(), so
 * the same values look the same either way. Later updates reach only the pill and the button's
 * visibility; the title and the detail stay as built.
 */
#include "ui/shared/containers/PermissionRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "support/PlatformTexts.h"
#include "ui/shared/buttons/HomeButton.h"
#include "ui/shared/indicators/StatusPill.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/Fonts.h"

namespace tarvo {

PermissionRow::Pill PermissionRow::pill(const Fields& f) {
  const QString text =
      f.statusText.value_or(f.granted ? QStringLiteral("Granted") : QStringLiteral("Not granted"));
  SettingsPillTone tone;
  // A set needsAttention overrides the usual reading: not granted is a warning when it is unset
  // but neutral when it is false, and granted turns into a warning when it is true.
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
  {
    // Made even when it is not to show, so setFields() can reveal it later and may use button_
    // without a null check.
    button_ = new HomeButton(QString::fromUtf8(platformtexts::kOpenSystemSettings.data(),
                                               qsizetype(platformtexts::kOpenSystemSettings.size())),
                             HomeButtonStyle::Kind::secondary);
    button_->setObjectName(QStringLiteral("openSettings"));
    // An empty function is skipped, since calling one would throw.
    connect(button_, &QAbstractButton::clicked, this, [action = std::move(openSettings)] {
      if (action) action();
    });
    line->addWidget(button_, 0, Qt::AlignVCenter);
    button_->setVisible(fields.showsButton);
  }
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  stack->addLayout(line);
  if (detail) stack->addWidget(detail);
}

void PermissionRow::setFields(const Fields& fields) {
  const Pill look = pill(fields);
  pill_->setText(look.text);
  pill_->setTone(look.tone);
  button_->setVisible(fields.showsButton);
}

}  // namespace tarvo
