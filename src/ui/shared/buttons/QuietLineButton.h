#pragma once
// A quiet line's button: the secondary sign-in button look. One that fills the column takes the
// width of the widest line button (QuietLineLayout reads the expanding size policy); otherwise it
// keeps the width of its label.
#include <QString>

class QWidget;

namespace tarvo {

class AuthButton;

AuthButton* makeQuietLineButton(const QString& text, bool fillsColumn, QWidget* parent = nullptr);

}  // namespace tarvo
