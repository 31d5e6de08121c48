/*
 * Draws a ring of spokes whose opacity fades behind a leading one, and turns it with a timer that
 * runs while the widget is shown. Each tick moves step_ on by one spoke and asks for a repaint,
 * and painting works out every spoke from step_ alone. The off switch is shared by all spinners
 * and is read when one is shown and again at each tick, so a visible spinner that has stopped
 * starts again only at its next show.
 */
#include "ui/shared/indicators/Spinner.h"

#include <cmath>
#include <numbers>

#include <QGuiApplication>
#include <QPainter>
#include <QTimerEvent>

#include "ui/shared/text/AccessibleRole.h"
#include "ui/shared/theme/AppearanceFollower.h"
#include "ui/shared/theme/Theme.h"

namespace tarvo {
namespace {

constexpr int kSpokes = 12;
// Integer division gives 83 ms, so twelve ticks take 996 ms.
constexpr int kTickMs = 1000 / kSpokes;  // one turn a second
bool switchedOff = false;

}  // namespace

Spinner::Spinner(int diameter, QWidget* parent) : QWidget(parent), diameter_(diameter) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(QStringLiteral("In progress"));
  setAccessibleRole(this, QAccessible::Animation);
  followAppearance(this);
}

void Spinner::setAnimationsSwitchedOff(bool off) {
  switchedOff = off;
}

bool Spinner::animates() {
  return !switchedOff && QGuiApplication::platformName() != QLatin1String("offscreen");
}

void Spinner::showEvent(QShowEvent* event) {
  if (animates()) timer_.start(kTickMs, this);
  QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event) {
  timer_.stop();
  QWidget::hideEvent(event);
}

void Spinner::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) return QWidget::timerEvent(event);
  // Animations may have been switched off since the timer started; the spinner then halts at this
  // tick with its step unchanged.
  if (!animates()) {
    timer_.stop();
    return;
  }
  step_ = (step_ + 1) % kSpokes;
  update();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double side = std::min(width(), height());
  const double outer = side / 2;
  const double inner = outer * 0.45;
  // At 16 px this is about 1.8; the floor of 1.5 keeps smaller spinners visible.
  const double thickness = std::max(1.5, side / 9);
  const QPointF centre = QRectF(rect()).center();
  const QColor base = resolve(Theme::system::label, currentAppearance());
  for (int i = 0; i < kSpokes; ++i) {
    // The spoke at `step_` is darkest; the ones behind it fade.
    const int age = (step_ - i + kSpokes) % kSpokes;
    QColor colour = base;
    // Age 0 keeps the full opacity and age 11 a quarter of it. With step_ 2, spoke 11 has age (2 -
    // 11 + 12) % 12 = 3.
    colour.setAlphaF(base.alphaF() * (1.0 - 0.75 * age / double(kSpokes - 1)));
    // The quarter turn back puts spoke 0 at the top; y grows downwards, so later spokes follow
    // clockwise.
    const double angle = 2 * std::numbers::pi * i / kSpokes - std::numbers::pi / 2;
    const QPointF dir(std::cos(angle), std::sin(angle));
    painter.setPen(QPen(colour, thickness, Qt::SolidLine, Qt::RoundCap));
    // Both ends are pulled in by half the thickness because the round caps add that much again.
    painter.drawLine(centre + dir * (inner + thickness / 2), centre + dir * (outer - thickness / 2));
  }
}

}  // namespace tarvo
