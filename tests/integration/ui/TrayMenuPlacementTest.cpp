// The tray's own menu on the headless desktop's screen, opened against the screen's right edge as
// a panel's tray opens it. Its first line may land after it shows: the menu then grows, and all of
// it, the shortcut column included, stays on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QScreen>

#include <ostream>
#include <string>

#include "../support/Polling.h"
#include "platform/statusitem/linux/TrayStatusItem.h"

namespace tarvo::statusitem {
namespace {

struct GrowingLine {
  const char* name;
  const char* shown;
  const char* landing;
  bool panelAtBottom;  // the menu opens upward from a bottom panel, downward from a top one
};

void PrintTo(const GrowingLine& c, std::ostream* os) {
  *os << c.name;
}

MenuItem firstLine(const std::string& title) {
  return MenuItem{.title = title, .enabled = false};
}

std::string describe(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
         std::to_string(r.y());
}

class TrayMenuPlacementTest : public ::testing::TestWithParam<GrowingLine> {};

TEST_P(TrayMenuPlacementTest, AGrowingFirstLineKeepsTheOpenMenuOnTheScreen) {
  const GrowingLine c = GetParam();
  TrayStatusItem tray;
  tray.setMenu({firstLine(c.shown), MenuItem::separator(),
                MenuItem{.id = "quit", .title = "Quit", .shortcut = "Ctrl+Q"}});
  QMenu& menu = *tray.menu();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  menu.popup(c.panelAtBottom ? screen.bottomRight() : screen.topRight());
  ASSERT_TRUE(testing::waitUntil([&] { return menu.isVisible(); })) << "the menu did not open";
  const QRect opened = menu.geometry();
  ASSERT_TRUE(screen.contains(opened)) << describe(opened) << " opened off " << describe(screen);

  tray.updateItem(0, firstLine(c.landing));
  ASSERT_TRUE(testing::waitUntil([&] { return menu.width() > opened.width(); }))
      << "the longer line did not widen the menu";
  EXPECT_TRUE(testing::waitUntil([&] { return screen.contains(menu.geometry()); }, 3))
      << describe(menu.geometry()) << " is not inside " << describe(screen);
  EXPECT_TRUE(menu.isVisible());
  menu.hide();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TrayMenuPlacementTest,
    ::testing::Values(GrowingLine{"FirstCapture", "No captures yet",
                                  "Last capture 3:44 AM \u00B7 LibreOffice Writer", false},
                      GrowingLine{"LongerAppName", "Last capture 3:44 AM \u00B7 Mail",
                                  "Last capture 3:44 AM \u00B7 LibreOffice Writer", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvo::statusitem

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
