#pragma once
// Return (and the keypad's Enter) presses a card's primary button while the focus is in the card,
// as long as the button is enabled and shown. Where nothing is bound, Return does nothing.
class QAbstractButton;
class QWidget;

namespace tarvo {

void bindDefaultAction(QWidget* card, QAbstractButton* primary);

}  // namespace tarvo
