#pragma once
// A single-colour tray glyph made to read on any panel: the tray host does not say whether its
// panel is dark or light, so the glyph is drawn dark with a light rim around every stroke.
#include <QIcon>
#include <QImage>
#include <QString>

namespace tarvo::statusitem {

// The glyph of the SVG file `file` (only its coverage counts) at `side` device pixels; null when
// the file gives no picture.
QImage rimmedGlyph(const QString& file, int side);
// The same at the sizes tray hosts ask for.
QIcon rimmedGlyphIcon(const QString& file);

}  // namespace tarvo::statusitem
