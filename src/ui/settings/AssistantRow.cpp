/*
 * Draws one grant as a single line of name, status pill and one button. Everything is settled in
 * the constructor: the row keeps no grant and has no way to update, so a changed grant needs a new
 * row. The grant's revoked flag picks the button's label, its object name and which of the two
 * callbacks a click runs.
 */
#include "ui/settings/AssistantRow.h"

#include <QHBoxLayout>

#include "ui/shared/buttons/HomeButton.h"
#include "ui/shared/indicators/StatusPill.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/Fonts.h"

namespace tarvo {

AssistantRow::Pill AssistantRow::pill(const AssistantGrant& grant, const LocalTime& local) {
  // Tested before lastCallAt, so a revoked grant that has been called still reads "Revoked".
  if (grant.revoked) return {QStringLiteral("Revoked"), SettingsPillTone::neutral};
  if (!grant.lastCallAt) return {QStringLiteral("Never called"), SettingsPillTone::neutral};
  using Style = LocalTime::Style;
  return {QStringLiteral("Last called ") +
              QString::fromStdString(local.format(*grant.lastCallAt, Style::medium, Style::shortStyle)),
          SettingsPillTone::good};
}

AssistantRow::AssistantRow(const AssistantGrant& grant, std::function<void()> onRevoke,
                           std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("row:") + QString::fromStdString(grant.id));
  auto* name = new TextBlock(QString::fromStdString(grant.name));
  name->setObjectName(QStringLiteral("name"));
  name->setFont(uiFont(13, QFont::Medium));
  name->setLineLimit(1);
  const Pill look = pill(grant);
  auto* status = new StatusPill(look.text, look.tone);
  const bool revoked = grant.revoked;
  button_ = new HomeButton(revoked ? QStringLiteral("Remove") : QStringLiteral("Revoke"),
                           HomeButtonStyle::Kind::destructive);
  button_->setObjectName(revoked ? QStringLiteral("remove") : QStringLiteral("revoke"));
  // Gives, for example, "Revoke Claude", so a screen reader can tell the buttons of several rows
  // apart.
  button_->setAccessibleName(button_->text() + QStringLiteral(" ") + name->text());
  // The lambda owns the flag and both callbacks; it must not capture grant, a reference that may
  // end once the constructor returns.
  connect(button_, &QAbstractButton::clicked, this,
          [revoked, revoke = std::move(onRevoke), remove = std::move(onRemove)] {
            const auto& action = revoked ? remove : revoke;
            if (action) action();
          });

  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  line->addWidget(name, 1, Qt::AlignVCenter);
  line->addWidget(status, 0, Qt::AlignVCenter);
  line->addWidget(button_, 0, Qt::AlignVCenter);
}

}  // namespace tarvo
