/*
 * Renders the hint into an image in a chosen appearance and compares single pixels with fixed or
 * theme colours, next to checks of its rectangles and its accessible element. The sample points
 * are derived from iconRect() and switchRect(), so the exact rectangles are asserted as well. Each
 * test calls guiTestApp() before it builds a widget, because Qt widgets need a running application
 * object.
 */
#include "ui/shared/indicators/PermissionSwitchHint.h"

#include <QAccessible>
#include <QImage>

#include <gtest/gtest.h>

#include "ui/shared/theme/AppIcon.h"
#include "ui/shared/theme/Appearance.h"
#include "ui/shared/theme/Theme.h"
#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

// The override is set before rendering and cleared before returning, so the next rendering or test
// does not inherit this appearance.
QImage rendered(QWidget& widget, Appearance appearance) {
  setAppearanceOverride(appearance);
  QImage image(widget.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // DrawChildren alone leaves out the window background, so the transparent fill stays wherever
  // the widget paints nothing.
  widget.render(&image, {}, {}, QWidget::DrawChildren);
  setAppearanceOverride(std::nullopt);
  return image;
}

QRgb at(const QImage& image, QPointF p) {
  return image.pixel(p.toPoint());
}

TEST(PermissionSwitchHintTest, WithoutAnIconTheAccentSquareTakesItsPlace) {
  testing::guiTestApp();
  PermissionSwitchHint withIcon;
  PermissionSwitchHint without{QIcon()};
  ASSERT_FALSE(appIcon().isNull());
  EXPECT_EQ(without.size(), QSize(300, 60));
  EXPECT_EQ(without.iconRect(), withIcon.iconRect());
  EXPECT_EQ(without.iconRect(), QRectF(12, 12, 36, 36));
  // The centre is (30, 30), half of 36 in from the edge at 12, well inside the square.
  const QPointF centre = without.iconRect().center();
  EXPECT_EQ(at(rendered(without, Appearance::light), centre), 0xFFF04E6E);
  EXPECT_NE(at(rendered(withIcon, Appearance::light), centre), 0xFFF04E6E);
}

TEST(PermissionSwitchHintTest, DarkChangesOnlyTheBackground) {
  testing::guiTestApp();
  PermissionSwitchHint hint{QIcon()};
  const QImage light = rendered(hint, Appearance::light);
  const QImage dark = rendered(hint, Appearance::dark);
  const QRectF toggle = hint.switchRect();
  EXPECT_EQ(toggle, QRectF(246, 18, 42, 24));
  // x = 6 lies left of the icon, which starts at 12, so only the background is sampled.
  const QPointF background(6, 30);
  // The switch spans x 246 to 288. When on, its knob is sampled at 276 and the bare track at 252,
  // both at the middle height of 30.
  const QPointF track(toggle.left() + 6, toggle.center().y());
  const QPointF knob(toggle.right() - 12, toggle.center().y());
  EXPECT_EQ(at(light, background), 0xFFEFEDE8);
  EXPECT_EQ(at(dark, background), 0xFF2E2B28);
  for (const QImage* image : {&light, &dark}) {
    EXPECT_EQ(at(*image, track), 0xFFF04E6E);
    EXPECT_EQ(at(*image, knob), 0xFFFFFFFF);
  }
}

// Off, as the desktop's support is until it is switched on: the knob at the start of a plain track,
// drawn as a settings switch is when off.
TEST(PermissionSwitchHintTest, OffShowsTheKnobAtTheStartOfAPlainTrack) {
  testing::guiTestApp();
  PermissionSwitchHint hint{QIcon()};
  EXPECT_TRUE(hint.isOn());
  hint.setOn(false);
  const QRectF toggle = hint.switchRect();
  // The sides are swapped against the on state: the knob is sampled at 258 and the track at 280.
  const QPointF knob(toggle.left() + 12, toggle.center().y());
  const QPointF track(toggle.right() - 8, toggle.center().y());
  for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
    const QImage image = rendered(hint, appearance);
    EXPECT_EQ(at(image, track), resolve(Theme::system::controlBackground, appearance).rgba());
    EXPECT_EQ(at(image, knob), resolve(Theme::signIn::tertiaryText, appearance).rgba());
  }
}

TEST(PermissionSwitchHintTest, ReadsAsOneElement) {
  testing::guiTestApp();
  PermissionSwitchHint hint;
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&hint);
  ASSERT_TRUE(element);
  EXPECT_EQ(element->text(QAccessible::Name),
            QStringLiteral("Set up Accessibility switches on accessibility support"));
  // The painted emblem, name and switch must not appear as elements of their own.
  EXPECT_EQ(element->childCount(), 0);
}

}  // namespace
}  // namespace tarvo
