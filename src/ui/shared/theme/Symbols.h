#pragma once
// The windows' symbols ("house", "gearshape", "exclamationmark.triangle", ...): small single-colour
// drawings of our own in <resources>/symbols/<name>.svg, tinted when painted.
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

#include "ui/shared/theme/Appearance.h"

class QPainter;

namespace tarvo {

// The drawing in `tint` (its alpha included) at `size` logical pixels; null when there is no such symbol.
QPixmap symbolPixmap(std::string_view name, QColor tint, QSize size, qreal devicePixelRatio);
// Draws the symbol into `rect` at the painter's device pixel ratio; nothing when there is no such symbol.
void paintSymbol(QPainter& painter, const QRectF& rect, std::string_view name, QColor tint);
bool hasSymbol(std::string_view name);
// The same for any single-colour drawing among the resources: "MenuBarGlyph" is <resources>/MenuBarGlyph.svg.
QPixmap tintedDrawing(std::string_view resourceName, QColor tint, QSize size, qreal devicePixelRatio);
void paintTintedDrawing(QPainter& painter, const QRectF& rect, std::string_view resourceName, QColor tint);
// Every symbol among the resources, by name, sorted.
std::vector<std::string> symbolNames();

// A symbol as a widget, tinted at paint time; decorative unless given an accessible name.
class SymbolView final : public QWidget {
  Q_OBJECT
 public:
  SymbolView(std::string name, AppearanceColor tint, int side, QWidget* parent = nullptr);

  void setSymbol(std::string name);
  void setTint(AppearanceColor tint);
  const std::string& symbol() const { return name_; }
  QSize sizeHint() const override { return {side_, side_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string name_;
  AppearanceColor tint_;
  int side_;
};

}  // namespace tarvo
