/*
 * Lays out real text and button widgets on a page 500 wide and compares their geometry with the
 * grid's rules. Two lines are visible and a third is hidden, so the expected values also show that
 * hidden children add neither height nor spacing. Line heights depend on fonts, so they are
 * derived from the layout instead of being written as numbers.
 */
#include "ui/shared/containers/QuietLineLayout.h"

#include <gtest/gtest.h>

#include "ui/shared/buttons/AuthButton.h"
#include "ui/shared/buttons/QuietLineButton.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

// The widget side: a fill-the-column button is the one that expands; hidden lines take no room.
TEST(QuietLineLayoutTest, PlacesWidgetsOnTheGrid) {
  testing::guiTestApp();
  QWidget page;
  // Built on the page, so widgets added below become its children and are deleted with it.
  auto* layout = new QuietLineLayout(&page);
  layout->setRowSpacing(6);
  layout->setColumnSpacing(12);
  auto* hugging = makeQuietLineButton(QStringLiteral("Open"), false);
  auto* filling = makeQuietLineButton(QStringLiteral("Open the settings page"), true);
  auto* hiddenSentence = new TextBlock(QStringLiteral("not shown"));
  auto* backdrop = new QWidget;
  layout->addWidget(backdrop, QuietLineRole::row);
  layout->addWidget(new TextBlock(QStringLiteral("The relay answers.")), QuietLineRole::sentence);
  layout->addWidget(hugging, QuietLineRole::control);
  layout->addWidget(new TextBlock(QStringLiteral("Chrome is not open.")));  // no role: a sentence
  layout->addWidget(new QWidget, QuietLineRole::row);
  layout->addWidget(new TextBlock(QStringLiteral("Screen recording is off.")), QuietLineRole::sentence);
  layout->addWidget(filling, QuietLineRole::control);
  auto* hiddenLine = new QWidget;
  layout->addWidget(hiddenLine, QuietLineRole::row);
  layout->addWidget(hiddenSentence, QuietLineRole::sentence);
  hiddenLine->hide();
  hiddenSentence->hide();
  page.resize(500, layout->heightForWidth(500));
  page.show();
  // Applies the layout at once instead of waiting for a posted event, so the geometry can be read
  // right away.
  layout->activate();

  // A label with 14 px each side, no more.
  for (AuthButton* button : {hugging, filling})
    EXPECT_EQ(button->sizeHint().width(), QFontMetrics(button->look().font).horizontalAdvance(button->text()) + 28);
  const int column = filling->sizeHint().width();
  // QRect::right() is left plus width minus one, so 499 is the last pixel of a 500-wide page.
  EXPECT_EQ(hugging->geometry().right(), 499);
  EXPECT_EQ(hugging->width(), hugging->sizeHint().width());
  EXPECT_EQ(filling->geometry().right(), 499);
  EXPECT_EQ(filling->width(), column);
  // Two lines of height h with 6 between make 2h + 6; half of that less 3 is h again. A hidden
  // line that still counted would break this equality.
  EXPECT_EQ(backdrop->geometry(), QRect(0, 0, 500, layout->heightForWidth(500) / 2 - 3));
  const int lineHeight = backdrop->height();
  EXPECT_EQ(layout->heightForWidth(500), 2 * lineHeight + 6) << "two lines; the hidden one takes none";
}

}  // namespace
}  // namespace tarvo
