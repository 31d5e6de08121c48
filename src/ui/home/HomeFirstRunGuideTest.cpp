/*
 * Checks the guide at two levels: the step texts as plain data, with no application running, and
 * then a built card whose button is clicked. The card's parts are found by their object names, so
 * renaming those breaks the second test.
 */
#include "ui/home/HomeFirstRunGuide.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

using hotkeys::HotkeyName;
using hotkeys::Shortcut;
using Step = HomeFirstRunGuide::Step;

TEST(HomeFirstRunGuideTest, StepsFollowTheStoredShortcuts) {
  struct Case {
    const char* what;
    std::optional<Shortcut> capture;
    std::optional<Shortcut> pasteLast;
    std::vector<Step> steps;
  };
  // The expected texts below show how modifiers are displayed: control with option reads
  // "Ctrl+Alt", and command reads "Super".
  const Shortcut ctrlK{"k", hotkeys::control | hotkeys::option};
  const Shortcut semicolon{"semicolon", hotkeys::command};
  const Case cases[] = {
      {"both stored",
       ctrlK,
       semicolon,
       {{1, "Press Ctrl+Alt+K on anything."},
        {2, "Paste it into your AI."},
        {3, "Super+; pastes your last capture wherever you're typing."}}},
      {"no paste-last: two steps",
       ctrlK,
       std::nullopt,
       {{1, "Press Ctrl+Alt+K on anything."}, {2, "Paste it into your AI."}}},
      {"no capture shortcut: the default is named",
       std::nullopt,
       std::nullopt,
       {{1, "Press Super+' on anything."}, {2, "Paste it into your AI."}}},
  };
  for (const Case& c : cases) {
    const auto steps = HomeFirstRunGuide::steps(
        [&](HotkeyName name) { return name == HotkeyName::capture ? c.capture : c.pasteLast; });
    EXPECT_EQ(steps, c.steps) << c.what;
  }
}

TEST(HomeFirstRunGuideTest, DismissRunsItsAction) {
  // Widgets need a running QApplication, so this comes before the guide is made.
  testing::guiTestApp();
  int dismissed = 0;
  // No shortcut is found, so the card should have exactly the two steps that are always there.
  HomeFirstRunGuide guide([](HotkeyName) { return std::nullopt; }, [&] { ++dismissed; });
  EXPECT_TRUE(guide.findChild<QWidget*>(QStringLiteral("step:2")));
  EXPECT_FALSE(guide.findChild<QWidget*>(QStringLiteral("step:3")));
  guide.findChild<QAbstractButton*>(QStringLiteral("guideDismiss"))->click();
  EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace tarvo
