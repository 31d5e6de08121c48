/*
 * Makes a secondary AuthButton and replaces its size policy, so it either fills the column's width
 * or keeps its natural one.
 */
#include "ui/shared/QuietLineButton.h"

#include "ui/shared/AuthButton.h"

namespace tarvo {

AuthButton* makeQuietLineButton(const QString& text, bool fillsColumn, QWidget* parent) {
  auto* button = new AuthButton(AuthButtonKind::secondary, text, parent);
  button->setSizePolicy(fillsColumn ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  return button;
}

}  // namespace tarvo
