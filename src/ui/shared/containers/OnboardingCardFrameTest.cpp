/*
 * Builds the frame with and without an icon and checks where the parts land inside the card.
 */
#include "ui/shared/containers/OnboardingCardFrame.h"

#include <QLabel>

#include <gtest/gtest.h>

#include "ui/shared/containers/AuthCard.h"
#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

TEST(OnboardingCardFrameTest, IconAboveTheContentOrNone) {
  testing::guiTestApp();
  for (const bool icon : {true, false}) {
    auto* content = new QLabel(QStringLiteral("Try it"));
    content->setObjectName(QStringLiteral("content"));
    OnboardingCardFrame frame(icon, content);
    frame.show();
    auto* card = frame.findChild<AuthCard*>(QStringLiteral("card"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->width(), 380);
    auto* iconView = frame.findChild<QWidget*>(QStringLiteral("icon"));
    // Mapped to the card because the content sits in a nested holder, so its own position would
    // leave out the card's padding.
    const QRect contentBox(content->mapTo(card, QPoint()), content->size());
    if (!icon) {
      EXPECT_FALSE(iconView);
      EXPECT_EQ(contentBox.top(), 16);
      continue;
    }
    ASSERT_TRUE(iconView);
    const QRect iconBox(iconView->mapTo(card, QPoint()), iconView->size());
    EXPECT_EQ(iconBox.size(), QSize(56, 56));
    EXPECT_EQ(iconBox.top(), 16);
    EXPECT_EQ(iconBox.center().x(), card->rect().center().x());
    // QRect::bottom() is top + height - 1: the icon spans 16 to 71, so the content starts at 71 +
    // 1 + 9 = 81.
    EXPECT_EQ(contentBox.top(), iconBox.bottom() + 1 + 9);
  }
}

}  // namespace
}  // namespace tarvo
