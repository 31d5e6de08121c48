/*
 * Builds a card's centred title as a heading text block; its DemiBold font comes from a separate
 * function, where the compact flag picks the point size.
 */
#include "ui/shared/OnboardingText.h"

#include "ui/shared/Fonts.h"
#include "ui/shared/TextBlock.h"

namespace tarvo::OnboardingText {

QFont cardTitleFont(bool compact) {
  return uiFont(compact ? kCompactTitlePoints : kTitlePoints, QFont::DemiBold);
}

TextBlock* cardTitle(const QString& text, bool compact, QWidget* parent) {
  auto* title = new TextBlock(text, parent);
  title->setObjectName(QStringLiteral("cardTitle"));
  title->setFont(cardTitleFont(compact));
  title->setAlignment(Qt::AlignHCenter);
  title->setHeading(true);
  return title;
}

}  // namespace tarvo::OnboardingText
