/*
 * Builds card titles as text blocks, with a font that callers can also get on its own to measure
 * with.
 */
#include "ui/shared/text/OnboardingText.h"

#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/Fonts.h"

namespace tarvo::OnboardingText {

QFont cardTitleFont(bool compact) {
  return uiFont(compact ? kCompactTitlePoints : kTitlePoints, QFont::DemiBold);
}

TextBlock* cardTitle(const QString& text, bool compact, QWidget* parent) {
  auto* title = new TextBlock(text, parent);
  title->setObjectName(QStringLiteral("cardTitle"));
  title->setFont(cardTitleFont(compact));
  title->setAlignment(Qt::AlignHCenter);
  // Replaces the static text role that the block's constructor set.
  title->setHeading(true);
  return title;
}

}  // namespace tarvo::OnboardingText
