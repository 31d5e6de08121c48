/*
 * Measures and paints a status pill: a dot followed by text that may wrap up to a line limit,
 * inside a rounded outline. The size hints and the painting share the same padding, font and text
 * width, so the height given to the layout fits what is drawn. Setters that can alter the size go
 * through changed(), which asks for a new layout; a tone affects only colours and just repaints.
 */
#include "ui/shared/indicators/OnboardingPill.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "ui/shared/containers/InsetShape.h"
#include "ui/shared/text/AccessibleRole.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

constexpr double kDot = 8;
constexpr double kDotSpacing = 7;
constexpr double kRadius = 10;

}  // namespace

OnboardingPill::Look OnboardingPill::look(Tone tone) {
  switch (tone) {
    case Tone::waiting:
      return {std::nullopt, Theme::signIn::secondaryText, Theme::signIn::secondaryText};
    case Tone::good:
      // The green of a delivered capture on Home, which stands out from a card.
      return {Theme::home::dotDelivered, Theme::home::dotDelivered, Theme::system::label};
    case Tone::failure:
      return {Theme::signIn::error, Theme::signIn::error, Theme::signIn::error};
  }
  // Reached only by a value outside the enum, which then looks like waiting.
  return {std::nullopt, Theme::signIn::secondaryText, Theme::signIn::secondaryText};
}

OnboardingPill::OnboardingPill(const QString& text, Tone tone, int lineLimit, bool prominent, bool compact,
                               QWidget* parent)
    : QWidget(parent),
      text_(text),
      tone_(tone),
      lineLimit_(std::max(1, lineLimit)),
      prominent_(prominent),
      compact_(compact) {
  setObjectName(QStringLiteral("pill"));
  QSizePolicy policy(compact ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleName(text);
  setAccessibleRole(this, QAccessible::StaticText);
  followAppearance(this);
}

// updateGeometry() alone may leave the size as it was and paint nothing new, so update() is
// requested as well.
void OnboardingPill::changed() {
  setAccessibleName(text_);
  updateGeometry();
  update();
}

void OnboardingPill::setText(const QString& text) {
  text_ = text;
  changed();
}
void OnboardingPill::setTone(Tone tone) {
  tone_ = tone;
  update();
}
void OnboardingPill::setLineLimit(int lines) {
  lineLimit_ = std::max(1, lines);
  changed();
}
void OnboardingPill::setProminent(bool prominent) {
  prominent_ = prominent;
  changed();
}

QFont OnboardingPill::textFont() const {
  return prominent_ ? uiFont(13, QFont::Medium) : uiFont(12);
}

QMargins OnboardingPill::padding() const {
  return compact_ ? QMargins(10, 4, 10, 4) : QMargins(12, 7, 12, 7);
}

// The width the text block really takes: its natural width rounded up, or the room left if that is
// less. At 300 wide with full padding the room is 300 - 12 - 12 - 8 - 7 = 261. The floor of 1
// keeps a very narrow pill from asking for a zero or negative width.
double OnboardingPill::textWidthWithin(int width) const {
  const QMargins p = padding();
  const double room = std::max(1.0, width - p.left() - p.right() - kDot - kDotSpacing);
  return std::min(room, std::ceil(TextBlock::measure(text_, textFont(), std::nullopt, lineLimit_).width()));
}

// Rounding up here agrees with textWidthWithin(). Compact text 50.4 wide gives 10 + 8 + 7 + 50.4 +
// 10 = 85.4, so 86; that leaves 51 of room, which is also 50.4 rounded up, and the text does not
// wrap early.
QSize OnboardingPill::sizeHint() const {
  const QMargins p = padding();
  const QSizeF textSize = TextBlock::measure(text_, textFont(), std::nullopt, lineLimit_);
  const double w = p.left() + kDot + kDotSpacing + textSize.width() + p.right();
  return {int(std::ceil(w)), heightForWidth(int(std::ceil(w)))};
}

QSize OnboardingPill::minimumSizeHint() const {
  const QMargins p = padding();
  // A compact pill never shrinks below its content. A full one may go down to 12 + 8 + 7 + 12 + 40
  // = 79 and wrap its text.
  const int w = compact_ ? sizeHint().width() : int(p.left() + kDot + kDotSpacing + p.right()) + 40;
  return {w, sizeHint().height()};  // narrower, the layout asks heightForWidth
}

int OnboardingPill::heightForWidth(int width) const {
  const QMargins p = padding();
  const double text = TextBlock::measure(text_, textFont(), textWidthWithin(width), lineLimit_).height();
  // The dot sets the least content height, so a full-padded pill is at least 7 + 8 + 7 = 22 high.
  return int(std::ceil(p.top() + std::max(kDot, text) + p.bottom()));
}

void OnboardingPill::paintEvent(QPaintEvent*) {
  const Appearance appearance = currentAppearance();
  const Look l = look(tone_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  const double radius = compact_ ? box.height() / 2 : kRadius;
  strokeRoundedInside(painter, box, radius, 1, resolve(Theme::signIn::hairline, appearance));

  const QMargins p = padding();
  const QFont font = textFont();
  const double textWidth = textWidthWithin(width());
  const double content = kDot + kDotSpacing + textWidth;
  // Spare width is split evenly around dot and text. In a full pill 300 wide with text 61 wide,
  // the content is 76 and the spare 200, so the dot starts at 12 + 100 = 112. A compact pill at
  // its hinted width has no spare.
  const double left = p.left() + std::max(0.0, (width() - p.left() - p.right() - content) / 2);
  // The dot sits on the first line's baseline.
  const double baseline = p.top() + QFontMetricsF(font).ascent();
  const QRectF dot(left, baseline - kDot, kDot, kDot);
  if (l.dotFill) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(resolve(*l.dotFill, appearance));
    painter.drawEllipse(dot);
  } else {
    painter.setPen(QPen(resolve(l.dotRing, appearance), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Pulled in by half the 1.5 pen width, so the ring's outer edge matches the filled dot's.
    painter.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
  }
  painter.setPen(resolve(l.text, appearance));
  TextBlock::paint(painter, QRectF(left + kDot + kDotSpacing, p.top(), textWidth, height()), text_, font,
                   Qt::AlignLeft, lineLimit_);
}

}  // namespace tarvo
