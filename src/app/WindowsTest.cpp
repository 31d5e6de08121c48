#include "app/Windows.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>

#include <gtest/gtest.h>

#include "platform/prefs/FakePreferences.h"
#include "platform/prefs/Preferences.h"
#include "ui/testing/GuiTestApp.h"
#include "ui/testing/OnboardingTestEnvironment.h"

namespace tarvo {
namespace {

QMainWindow* topLevel(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<QMainWindow*>(w); window && window->windowTitle() == title) return window;
  return nullptr;
}

// The set-up window is sized to its cards: it carries no menu bar, yet the main menu's shortcuts
// (Close, Quit, the edit keys) still act in it. The Hub keeps its menu bar.
TEST(Windows, SetUpWindowHasTheMenuShortcutsWithoutAMenuBar) {
  testing::guiTestApp();
  FakePreferences prefs;
  testing::OnboardingTestEnvironment env;
  auto onboarding = makeOnboardingWindow(mainMenuModel(), env.services(*prefs.standard()));
  QMainWindow* window = topLevel(QStringLiteral("Set up Tarvo"));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->menuWidget(), nullptr);
  QStringList shortcuts;
  for (const QAction* action : window->actions()) shortcuts << action->shortcut().toString();
  for (const char* key : {"Ctrl+W", "Ctrl+Q", "Ctrl+C", "Ctrl+V"})
    EXPECT_TRUE(shortcuts.contains(key)) << key;

  HubWindowEvents hubEvents;
  auto hub = makeHubWindow(mainMenuModel(), hubEvents);
  QMainWindow* hubWindow = topLevel(QStringLiteral("Tarvo AI"));
  ASSERT_TRUE(hubWindow);
  EXPECT_NE(hubWindow->menuWidget(), nullptr);
  hub.reset();
  onboarding.reset();
}

}  // namespace
}  // namespace tarvo
