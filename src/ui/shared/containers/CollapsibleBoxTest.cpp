/*
 * Collapses, expands and again collapses one box in a shown window, checking that its height,
 * enabled state and accessibility answers follow each change.
 */
#include "ui/shared/containers/CollapsibleBox.h"

#include <QAccessible>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

TEST(CollapsibleBoxTest, CollapsedItTakesNoRoomNoClicksAndNoPlaceInTheAccessibilityTree) {
  testing::guiTestApp();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* content = new QPushButton(QStringLiteral("Inside"));
  auto* box = new CollapsibleBox(content);
  layout->addWidget(box);
  window.show();

  QAccessibleInterface* access = QAccessible::queryAccessibleInterface(box);
  ASSERT_TRUE(access);
  for (const bool collapsed : {true, false, true}) {
    box->setCollapsed(collapsed);
    // The new height would otherwise wait for a posted layout event, and this loop never runs the
    // event loop.
    window.adjustSize();
    SCOPED_TRACE(collapsed);
    EXPECT_EQ(box->height() == 0, collapsed);
    EXPECT_EQ(content->isEnabled(), !collapsed);
    EXPECT_EQ(access->childCount(), collapsed ? 0 : 1);
    EXPECT_EQ(access->state().invisible, collapsed);
    EXPECT_TRUE(content->isVisible());  // still shown for Qt: its start-up work ran once
  }
}

}  // namespace
}  // namespace tarvo
