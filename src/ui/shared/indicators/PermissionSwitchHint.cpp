/*
 * Paints a picture of a settings row: an icon on the left, a switch on the right and a name cut to
 * fit between them. The icon and switch rectangles are worked out from the widget's size, and the
 * name gets whatever lies between. setOn() chooses how the switch is drawn. Unless the caller
 * passes an icon, an emblem is drawn once at construction and kept.
 */
#include "ui/shared/indicators/PermissionSwitchHint.h"

#include <QFontMetricsF>
#include <QPainter>

#include "support/PlatformTexts.h"
#include "ui/shared/buttons/ToggleSwitch.h"
#include "ui/shared/containers/InsetShape.h"
#include "ui/shared/text/AccessibleRole.h"
#include "ui/shared/text/Qs.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Fonts.h"
#include "ui/shared/theme/Symbols.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

constexpr double kPadding = 12;
constexpr double kGap = 12;
constexpr double kRadius = 10;
constexpr double kKnobInset = 2;

// The desktops' own emblem for accessibility: a white figure on a blue disc.
QIcon accessibilityEmblem() {
  QIcon icon;
  // Drawn at one and two times the side, so that QIcon has a sharp pixmap to choose on
  // high-density screens too.
  for (const qreal dpr : {1.0, 2.0}) {
    const int side = int(PermissionSwitchHint::kIconSide * dpr);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Fixed to the light colour because the pixmap is made once and could not follow a later
    // change of appearance.
    painter.setBrush(resolve(Theme::system::focusAccent, Appearance::light));
    painter.drawEllipse(QRectF(0, 0, side, side));
    // 17% is taken off each edge, leaving the symbol the middle 66% of the disc.
    const double inset = side * 0.17;
    paintSymbol(painter, QRectF(inset, inset, side - 2 * inset, side - 2 * inset), "accessibility",
                Qt::white);
    // Painting must be finished before the icon takes its copy of the pixmap.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

PermissionSwitchHint::PermissionSwitchHint(QWidget* parent)
    : PermissionSwitchHint(accessibilityEmblem(), parent) {}

PermissionSwitchHint::PermissionSwitchHint(const QIcon& icon, QWidget* parent)
    : QWidget(parent), icon_(icon) {
  setObjectName(QStringLiteral("switchHint"));
  setFixedSize(kSize);
  setAccessibleName(qs(platformtexts::kPermissionSwitchHint));
  setAccessibleRole(this, QAccessible::Graphic);
  followAppearance(this);
}

QRectF PermissionSwitchHint::iconRect() const {
  return {kPadding, (height() - kIconSide) / 2.0, double(kIconSide), double(kIconSide)};
}

QRectF PermissionSwitchHint::switchRect() const {
  return {width() - kPadding - kSwitchSize.width(), (height() - kSwitchSize.height()) / 2.0,
          double(kSwitchSize.width()), double(kSwitchSize.height())};
}

void PermissionSwitchHint::setOn(bool on) {
  if (on_ == on) return;
  on_ = on;
  update();
}

void PermissionSwitchHint::paintEvent(QPaintEvent*) {
  const Appearance appearance = currentAppearance();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(rect());
  fillRounded(painter, box, kRadius, resolve(Theme::home::controlFill, appearance));
  strokeRoundedInside(painter, box, kRadius, 1, resolve(Theme::signIn::hairline, appearance));

  const QRectF iconBox = iconRect();
  // A caller may pass an empty icon; a plain accent square then holds its place.
  if (icon_.isNull())
    fillRounded(painter, iconBox, 8, resolve(Theme::signIn::accent, appearance));
  else
    icon_.paint(&painter, iconBox.toAlignedRect());

  const QRectF toggle = switchRect();
  const QFont font = uiFont(15);
  const double nameLeft = iconBox.right() + kGap;
  // Clamped so that a tight row gives an empty box and not a negative width.
  const QRectF nameBox(nameLeft, 0, std::max(0.0, toggle.left() - kGap - nameLeft), height());
  painter.setFont(font);
  painter.setPen(resolve(Theme::system::label, appearance));
  painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(font).elidedText(qs(platformtexts::kPermissionSwitchName), Qt::ElideRight,
                                                  nameBox.width()));

  if (!on_) {
    // The off state is painted whole by the shared helper; everything below is the on state.
    paintSwitchOff(painter, toggle, kKnobInset, appearance);
    return;
  }
  fillRounded(painter, toggle, toggle.height() / 2, resolve(Theme::signIn::accent, appearance));
  const double knob = toggle.height() - 2 * kKnobInset;
  // The on knob sits against the right end, 2 in from the edge. In a switch 20 high it would be 20
  // - 4 = 16 across.
  const QRectF knobBox(toggle.right() - kKnobInset - knob, toggle.top() + kKnobInset, knob, knob);
  // A soft shadow one point below the knob: a few widening rings of faint black.
  painter.setPen(Qt::NoPen);
  // The rings reach 1.5, 1 and 0.5 beyond the knob, largest first. Each has alpha 21 (63.75 / 3,
  // cut to a whole number), and they overlap, so the shadow is darkest next to the knob and fades
  // outwards.
  for (int i = 3; i >= 1; --i) {
    const double spread = 0.5 * i;
    painter.setBrush(QColor(0, 0, 0, int(255 * 0.25 / 3)));
    painter.drawEllipse(knobBox.translated(0, 1).adjusted(-spread, -spread, spread, spread));
  }
  // The knob goes on last, to cover the middle of the shadow.
  painter.setBrush(Qt::white);
  painter.drawEllipse(knobBox);
}

}  // namespace tarvo
