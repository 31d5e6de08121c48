#pragma once
// The body lines of the set-up cards: centred text in a palette colour, as tall as its lines need.
#include <QString>

#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/Appearance.h"
#include "ui/shared/theme/Fonts.h"

namespace tarvo {

inline constexpr double kCardBodyPoints = 13;
inline constexpr double kCardNotePoints = 11.5;

inline TextBlock* cardLine(const QString& text, double points, const AppearanceColor& colour,
                           const char* objectName) {
  auto* block = new TextBlock(text);
  block->setObjectName(QString::fromLatin1(objectName));
  block->setFont(uiFont(points));
  block->setColour(colour);
  block->setAlignment(Qt::AlignHCenter);
  return block;
}

}  // namespace tarvo
