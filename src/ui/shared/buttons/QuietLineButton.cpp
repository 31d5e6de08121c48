/*
 * Builds a secondary AuthButton with a label margin of 14 and a fixed height, where only the
 * horizontal size policy depends on whether it fills the column.
 */
#include "ui/shared/buttons/QuietLineButton.h"

#include "ui/shared/buttons/AuthButton.h"

namespace tarvo {

namespace {

constexpr int kLabelPadding = 14;

}  // namespace

AuthButton* makeQuietLineButton(const QString& text, bool fillsColumn, QWidget* parent) {
  auto* button = new AuthButton(AuthButtonKind::secondary, text, parent);
  button->setLabelMargin(kLabelPadding);
  button->setSizePolicy(fillsColumn ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  return button;
}

}  // namespace tarvo
