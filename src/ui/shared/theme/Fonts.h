#pragma once
// Every font of the windows: a size in points of the window design is that many logical pixels on
// every screen, in the desktop's default sans (or monospaced) family.
#include <QFont>

namespace tarvo {

QFont uiFont(double points, QFont::Weight weight = QFont::Normal);
QFont monoFont(double points, QFont::Weight weight = QFont::Normal);

}  // namespace tarvo
