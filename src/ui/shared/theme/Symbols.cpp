/*
 * Turns single-colour SVG resources into tinted pixmaps and paints them. Symbol calls add the
 * "symbols/" prefix and join the general drawing path, which takes a parsed drawing from a cache,
 * renders it at device size and recolours it. SymbolView stores a name and a tint, and goes
 * through the same path on each paint.
 */
#include "ui/shared/theme/Symbols.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "platform/bundle/Bundle.h"
#include "ui/shared/theme/AppearanceFollower.h"

namespace tarvo {
namespace {

// One parsed drawing per name, kept for the process (GUI thread only); a missing file is
// remembered too, as a null entry.
QSvgRenderer* renderer(std::string_view resourceName) {
  // The transparent comparator lets find take a string_view, so a hit builds no std::string.
  static std::map<std::string, std::unique_ptr<QSvgRenderer>, std::less<>> cache;
  if (const auto it = cache.find(resourceName); it != cache.end()) return it->second.get();
  std::unique_ptr<QSvgRenderer> loaded;
  if (const auto file = bundle::resource(resourceName, "svg")) {
    loaded = std::make_unique<QSvgRenderer>(QString::fromStdString(file->string()));
    // A file that does not parse is cached as null, just like a missing one, and is not read
    // again.
    if (!loaded->isValid()) loaded.reset();
  }
  return cache.emplace(std::string(resourceName), std::move(loaded)).first->second.get();
}

}  // namespace

QPixmap symbolPixmap(std::string_view name, QColor tint, QSize size, qreal devicePixelRatio) {
  return tintedDrawing("symbols/" + std::string(name), tint, size, devicePixelRatio);
}

QPixmap tintedDrawing(std::string_view resourceName, QColor tint, QSize size, qreal devicePixelRatio) {
  QSvgRenderer* svg = renderer(resourceName);
  if (!svg || size.isEmpty()) return {};
  // Ratios below 1 count as 1. At 1.5, a 24 by 24 size gives a 36 by 36 image.
  const qreal dpr = std::max<qreal>(devicePixelRatio, 1);
  QImage image(QSize(std::lround(size.width() * dpr), std::lround(size.height() * dpr)),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The image has no pixel ratio yet, so the painter works in device pixels and the drawing
    // fills it all.
    svg->render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    // Keep the drawing's coverage, take the tint's colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
  }
  // The painter's scope has to end before the image is moved away.
  QPixmap pixmap = QPixmap::fromImage(std::move(image));
  pixmap.setDevicePixelRatio(dpr);
  return pixmap;
}

void paintSymbol(QPainter& painter, const QRectF& rect, std::string_view name, QColor tint) {
  paintTintedDrawing(painter, rect, "symbols/" + std::string(name), tint);
}

void paintTintedDrawing(QPainter& painter, const QRectF& rect, std::string_view resourceName, QColor tint) {
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  const QSize size(std::lround(rect.width()), std::lround(rect.height()));
  const QPixmap pixmap = tintedDrawing(resourceName, tint, size, dpr);
  // The size was rounded to whole pixels, so the pixmap is scaled into the exact rect: a width of
  // 15.6 is rendered at 16. A side that rounds to 0 gives a null pixmap and draws nothing.
  if (!pixmap.isNull()) painter.drawPixmap(rect, pixmap, QRectF(pixmap.rect()));
}

bool hasSymbol(std::string_view name) {
  return renderer("symbols/" + std::string(name)) != nullptr;
}

std::vector<std::string> symbolNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator(bundle::resourcesDirectory() / "symbols", ec)) {
    // stem() drops only the last extension, so "xmark.circle.fill.svg" gives "xmark.circle.fill".
    // If the directory cannot be opened, the loop has no entries.
    if (entry.path().extension() == ".svg") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

SymbolView::SymbolView(std::string name, AppearanceColor tint, int side, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), tint_(std::move(tint)), side_(side) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  followAppearance(this);
}

void SymbolView::setSymbol(std::string name) {
  name_ = std::move(name);
  update();
}

void SymbolView::setTint(AppearanceColor tint) {
  tint_ = std::move(tint);
  update();
}

void SymbolView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF square(QPointF(0, 0), QSizeF(side_, side_));
  QRectF target = square;
  // A widget larger or smaller than the symbol's side keeps it centred and unscaled.
  target.moveCenter(QRectF(rect()).center());
  paintSymbol(painter, target, name_, resolve(tint_, currentAppearance()));
}

}  // namespace tarvo
