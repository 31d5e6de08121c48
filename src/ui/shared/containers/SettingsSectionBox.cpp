/*
 * Builds a section as two columns side by side: fixed-width labels on the left and a content stack
 * that takes the remaining width. Both columns end in a stretch, which absorbs spare height and
 * keeps their tops level. Widgets are created without a parent and get one when their layout takes
 * them in.
 */
#include "ui/shared/containers/SettingsSectionBox.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {

SettingsSectionBox::SettingsSectionBox(const QString& title, std::optional<QString> help, QWidget* parent)
    : QWidget(parent), content_(new QWidget), contentStack_(new QVBoxLayout(content_)) {
  setObjectName(QStringLiteral("section:") + title);
  auto* labels = new QWidget;
  labels->setFixedWidth(kLabelColumnWidth);
  auto* labelStack = new QVBoxLayout(labels);
  labelStack->setContentsMargins(0, 0, 0, 0);
  labelStack->setSpacing(4);
  auto* heading = new TextBlock(title);
  heading->setObjectName(QStringLiteral("sectionTitle"));
  heading->setFont(uiFont(13, QFont::Bold));
  heading->setHeading(true);
  labelStack->addWidget(heading);
  // Without help no widget is made at all, so looking up "sectionHelp" finds nothing.
  if (help) {
    auto* helpText = new TextBlock(*help);
    helpText->setObjectName(QStringLiteral("sectionHelp"));
    helpText->setFont(uiFont(11.5));
    helpText->setColour(Theme::signIn::tertiaryText);
    labelStack->addWidget(helpText);
  }
  labelStack->addStretch(1);

  content_->setObjectName(QStringLiteral("sectionContent"));
  contentStack_->setContentsMargins(0, 0, 0, 0);
  contentStack_->setSpacing(14);
  contentStack_->addStretch(1);

  auto* columns = new QHBoxLayout(this);
  columns->setContentsMargins(0, kVerticalPadding, 0, kVerticalPadding);
  columns->setSpacing(kColumnSpacing);
  columns->addWidget(labels);
  columns->addWidget(content_, 1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Relies on the stretch the constructor added being last: the first piece goes in at index 0, the
// second at 1, so pieces keep the order of the calls.
void SettingsSectionBox::addContent(QWidget* content) {
  // Before the closing stretch, so the pieces stay at the top.
  contentStack_->insertWidget(contentStack_->count() - 1, content, 0, Qt::Alignment());
}

}  // namespace tarvo
