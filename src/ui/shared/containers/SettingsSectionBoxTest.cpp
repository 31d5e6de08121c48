/*
 * Builds the section with and without a help text and checks its names, the title's heading role
 * and where both columns start, since help must not shift either.
 */
#include "ui/shared/containers/SettingsSectionBox.h"

#include <QAccessible>
#include <QLabel>

#include <gtest/gtest.h>

#include "ui/shared/text/TextBlock.h"
#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

TEST(SettingsSectionBoxTest, TwoColumnsFromTheSameTop) {
  testing::guiTestApp();
  for (const bool withHelp : {false, true}) {
    SettingsSectionBox box(QStringLiteral("Permissions"),
                           withHelp ? std::optional(QStringLiteral("What Tarvo may read.")) : std::nullopt);
    auto* content = new QLabel(QStringLiteral("Accessibility"));
    box.addContent(content);
    box.resize(640, box.sizeHint().height());
    // Showing the box makes its layout run; before that the positions read below would not be
    // settled.
    box.show();
    EXPECT_EQ(box.objectName(), QStringLiteral("section:Permissions"));
    auto* title = box.findChild<TextBlock*>(QStringLiteral("sectionTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(title)->role(), QAccessible::Heading);
    EXPECT_EQ(bool(box.findChild<TextBlock*>(QStringLiteral("sectionHelp"))), withHelp);
    // Title and content have different parents, so both corners are mapped to the box before
    // comparing.
    const QPoint titleAt = title->mapTo(&box, QPoint());
    const QPoint contentAt = content->mapTo(&box, QPoint());
    EXPECT_EQ(titleAt, QPoint(0, 20));
    EXPECT_EQ(contentAt, QPoint(170 + 24, 20));
    // The content column takes all that is left: 640 - 170 - 24 = 446.
    EXPECT_EQ(content->width(), 640 - 170 - 24);
  }
}

}  // namespace
}  // namespace tarvo
