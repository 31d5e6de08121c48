/*
 * Checks what the usage tiles say for each state of the model and how the widget arranges them.
 * The content test needs no widgets: it compares built content with expected texts. The layout
 * test feeds a real model through a runner that works at once and a manual executor, then resizes
 * the view and opens and closes its explanation popover. Those steps share one view and each
 * starts from what the last one left, so their order matters.
 */
#include "ui/home/UsageTiles.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

#include "support/ManualExecutor.h"
#include "ui/shared/buttons/HomeButton.h"
#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

using Content = UsageTilesContent;
using Tile = UsageTilesContent::Tile;

// The weekly and total captures differ, so a tile showing the wrong one fails. The time saved is
// 40 * 30 = 1200 s, the 20 minutes expected below.
UsageStats stats(std::vector<std::string> apps) {
  UsageStats s;
  s.capturesThisWeek = 12;
  s.captures = 40;
  s.words = 12345;
  s.secondsSaved = 40 * 30;
  s.topApps = std::move(apps);
  return s;
}

TEST(UsageTilesTest, ContentByState) {
  struct Case {
    UsageTilesState state;
    std::optional<std::string> hotkey;
    Content expected;
  };
  // A hidden state builds default content even with a hotkey set. Without top apps the fourth tile
  // is left out, not shown blank.
  const std::vector<Case> cases = {
      {UsageTilesState::hidden("timings.csv is over 32 MB"), "Super+'", {}},
      {UsageTilesState::loading(), std::nullopt, {Content::Kind::line, "Counting…", {}}},
      {UsageTilesState::empty(), "Super+'", {Content::Kind::line, "Press Super+' on anything to start", {}}},
      {UsageTilesState::empty(), std::nullopt, {Content::Kind::line, "Set a hotkey to start", {}}},
      {UsageTilesState::figures(stats({"Mail", "Chrome"})),
       std::nullopt,
       {Content::Kind::tiles,
        "",
        {{"Captures this week", "12"},
         {"Words handed to your AI", "about 12,345"},
         {"Time saved", "about 20 minutes"},
         {"Most captured", "Mail, Chrome"}}}},
      {UsageTilesState::figures(stats({})),
       std::nullopt,
       {Content::Kind::tiles,
        "",
        {{"Captures this week", "12"},
         {"Words handed to your AI", "about 12,345"},
         {"Time saved", "about 20 minutes"}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Content::build(c.state, c.hotkey, "en_US"), c.expected);
}

TEST(UsageTilesTest, RowWhenTheTilesFitElseTwoToARow) {
  // The widths add up to 300 and the row needs 64 more, so 364 just fits and 363 is one short.
  EXPECT_TRUE(Content::fitsInRow({100, 100, 100}, 364));
  EXPECT_FALSE(Content::fitsInRow({100, 100, 100}, 363));

  testing::guiTestApp();
  ManualExecutor executor;
  UsageTilesModel model(
      "/nonexistent/timings.csv",
      [](const std::filesystem::path&, Date, const std::string&) {
        return UsageTilesState::figures(stats({"Mail", "Chrome", "Notes"}));
      },
      executor, [](std::function<void()> work) { work(); });
  // Built while the model is still loading, so it has to follow the later change. Declared after
  // the model, it is destroyed first.
  UsageTiles view(model);
  model.refreshIfNeeded(Date{});
  executor.drain();  // the figures arrive and the view follows
  auto* first = view.findChild<QWidget*>("usage:Captures this week");
  auto* fourth = view.findChild<QWidget*>("usage:Most captured");
  auto* how = view.findChild<HomeButton*>("usage:how");
  ASSERT_TRUE(first && fourth && how);

  view.resize(view.sizeHint().width(), view.heightForWidth(view.sizeHint().width()));
  EXPECT_FALSE(view.showsGrid());
  EXPECT_EQ(fourth->y(), first->y());

  view.resize(320, view.heightForWidth(320));
  EXPECT_TRUE(view.showsGrid());
  EXPECT_GT(fourth->y(), first->y());
  // With two to a row, the fourth tile sits under the second.
  EXPECT_EQ(fourth->x(), view.findChild<QWidget*>("usage:Words handed to your AI")->x());
  EXPECT_GT(how->y(), fourth->geometry().bottom());

  EXPECT_FALSE(view.showingHow());
  view.show();
  how->click();
  EXPECT_TRUE(view.showingHow());
  auto* popover = view.findChild<QWidget*>("usage:popover");
  ASSERT_NE(popover, nullptr);
  EXPECT_EQ(popover->width(), 280);
  // Screen readers find it among the application's windows, with its text.
  QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
  ASSERT_TRUE(application);
  bool listed = false;
  for (int i = 0; i < application->childCount(); ++i)
    if (QAccessibleInterface* window = application->child(i))
      listed = listed || window->text(QAccessible::Name) == QStringLiteral("How this is counted");
  EXPECT_TRUE(listed);
  // Escape closes it, as does a press elsewhere; a press on the link is the link's own toggle.
  QTest::keyClick(how, Qt::Key_Escape);
  EXPECT_FALSE(view.showingHow());
  how->click();
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_FALSE(view.showingHow());
  how->click();
  // If this press closed the popover, the click completed by the release would open it again.
  QTest::mousePress(how, Qt::LeftButton);
  EXPECT_TRUE(view.showingHow());
  QTest::mouseRelease(how, Qt::LeftButton);
  EXPECT_FALSE(view.showingHow());  // the click toggled it closed
  how->click();
  // Hidden directly, not through the link, so the view has to notice. The pointer dates from the
  // first opening, so the test relies on the popover being reused.
  popover->hide();  // dismissed
  EXPECT_FALSE(view.showingHow());
}

}  // namespace
}  // namespace tarvo
