/*
 * Measures and paints a short text on a rounded, faintly filled background, with a warning
 * triangle before it when the tone asks for one. The size hints, heightForWidth() and painting
 * share leading() and textWidthWithin(), so the text breaks into the same lines when it is painted
 * as when its height was worked out. A change of text or tone therefore has to renew the geometry
 * as well as the picture.
 */
#include "ui/shared/indicators/StatusPill.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "ui/shared/containers/InsetShape.h"
#include "ui/shared/text/AccessibleRole.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Symbols.h"

namespace tarvo {
namespace {

constexpr double kPadX = 9;
constexpr double kPadY = 3;
constexpr double kGap = 4;
constexpr double kRadius = 11;

}  // namespace

StatusPill::StatusPill(const QString& text, SettingsPillTone tone, QWidget* parent)
    : QWidget(parent), text_(text), tone_(tone) {
  setObjectName(QStringLiteral("pill"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag a layout would not ask for the greater height that a wrapped text needs.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleName(text);
  setAccessibleRole(this, QAccessible::StaticText);
  followAppearance(this);
}

void StatusPill::setText(const QString& text) {
  text_ = text;
  setAccessibleName(text);
  updateGeometry();
  update();
}

void StatusPill::setTone(SettingsPillTone tone) {
  tone_ = tone;
  // The tone decides whether the glyph is there, which moves the text by 14 and so changes the
  // width.
  updateGeometry();
  update();
}

QFont StatusPill::textFont() const {
  return uiFont(kFontPoints, QFont::Medium);
}

double StatusPill::leading() const {
  return kPadX + (showsGlyph() ? kGlyphSide + kGap : 0);
}

// What the paddings and glyph leave of the width, but no more than the text's own width on one
// line.
double StatusPill::textWidthWithin(int width) const {
  const double natural = std::ceil(TextBlock::measure(text_, textFont(), std::nullopt).width());
  return std::clamp(width - leading() - kPadX, 1.0, natural);
}

QSize StatusPill::sizeHint() const {
  const double natural = std::ceil(TextBlock::measure(text_, textFont(), std::nullopt).width());
  // Rounding up keeps the text from wrapping at its own hint. A warning text 40 wide gives 23 + 40
  // + 9 = 72, and textWidthWithin(72) gives 40 back.
  const int w = int(std::ceil(leading() + natural + kPadX));
  return {w, heightForWidth(w)};
}

QSize StatusPill::minimumSizeHint() const {
  // Room for a short word a line; longer texts wrap.
  const int w = std::min(sizeHint().width(), int(std::ceil(leading() + kPadX + 48)));
  return {w, sizeHint().height()};  // narrower, the layout asks heightForWidth
}

int StatusPill::heightForWidth(int width) const {
  const double text = TextBlock::measure(text_, textFont(), textWidthWithin(width)).height();
  // The glyph sets the height only if it is taller than the text.
  return int(std::ceil(std::max(text, showsGlyph() ? kGlyphSide : 0.0) + 2 * kPadY));
}

void StatusPill::paintEvent(QPaintEvent*) {
  const QColor colour = resolve(settingsPillToneColor(tone_), currentAppearance());
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = colour;
  // The opacity multiplies the tone's own alpha, so a translucent tone gets a still fainter fill.
  fill.setAlphaF(float(colour.alphaF() * kFillOpacity));
  fillRounded(painter, QRectF(rect()), kRadius, fill);

  const double textWidth = textWidthWithin(width());
  const double textHeight = TextBlock::measure(text_, textFont(), textWidth).height();
  const double middle = height() / 2.0;
  if (showsGlyph())
    paintSymbol(painter, QRectF(kPadX, middle - kGlyphSide / 2, kGlyphSide, kGlyphSide),
                "exclamationmark.triangle.fill", colour);
  painter.setPen(colour);
  // The block is as tall as its lines and centred as a whole, so several lines stay level with the
  // glyph.
  TextBlock::paint(painter, QRectF(leading(), middle - textHeight / 2, textWidth, textHeight), text_,
                   textFont(), Qt::AlignLeft);
}

}  // namespace tarvo
