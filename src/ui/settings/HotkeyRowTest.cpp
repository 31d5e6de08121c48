/*
 * Drives the row widget with clicks and key presses over in-memory controls, and checks that the
 * recorder, the model and the messages under the row move together. The pause count shows when the
 * grabs are let go and when they come back. The parts are found by object name, so renaming one
 * breaks the lookup.
 */
#include "ui/settings/HotkeyRow.h"

#include <QTest>

#include <gtest/gtest.h>

#include "ui/settings/FakeShortcutControls.h"
#include "ui/settings/HotkeyRowModel.h"
#include "ui/shared/buttons/KeyCapRecorder.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

using hotkeys::HotkeyName;
using hotkeys::Shortcut;

TEST(HotkeyRowTest, RecordingLetsOurGrabsGoAndARefusalIsExplainedUnderTheRow) {
  // Comes before the first widget, because Qt cannot build a QWidget without an application
  // object.
  testing::guiTestApp();
  FakeShortcutControls controls;
  // Declared before the row, so it is destroyed after it: the row's destructor still calls the
  // model.
  HotkeyRowModel model(HotkeyName::capture, controls);
  HotkeyRow row(model);
  row.show();
  auto* recorder = row.findChild<KeyCapRecorder*>(QStringLiteral("keycap"));
  auto* rejection = row.findChild<TextBlock*>(QStringLiteral("rejection"));
  EXPECT_EQ(row.objectName(), QStringLiteral("hotkey:capture"));
  EXPECT_EQ(recorder->accessibleName(), QStringLiteral("Capture what's on screen"));
  EXPECT_EQ(recorder->shownText(), QStringLiteral("Super+'"));
  EXPECT_TRUE(rejection->isHidden());

  recorder->click();
  EXPECT_EQ(controls.paused, 1);
  // The key press ends the listening whatever becomes of the chord: the count goes from 1 back to
  // 0 although Alt+K is refused.
  QTest::keyClick(recorder, Qt::Key_K, Qt::AltModifier);
  EXPECT_EQ(controls.paused, 0);
  // Super+apostrophe is the default the controls began with, and the model took it as its previous
  // shortcut when it was built.
  EXPECT_EQ(controls.shortcuts[HotkeyName::capture], (Shortcut{"apostrophe", hotkeys::command}));
  EXPECT_EQ(recorder->shownText(), QStringLiteral("Super+'"));
  EXPECT_FALSE(rejection->isHidden());
  EXPECT_EQ(rejection->text(), QStringLiteral("Include Super or Ctrl — Tarvo blocks Alt-only shortcuts."));

  recorder->click();
  QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(controls.shortcuts[HotkeyName::capture], (Shortcut{"k", hotkeys::control | hotkeys::option}));
  EXPECT_TRUE(rejection->isHidden());
}

TEST(HotkeyRowTest, AShortcutAnotherProgramHoldsIsSaidOnTheRow) {
  testing::guiTestApp();
  FakeShortcutControls controls;
  controls.taken.insert("Ctrl+Alt+k");
  HotkeyRowModel model(HotkeyName::pasteLast, controls);
  {
    // The inner scope destroys the row while the model lives on, so the final count of 0 is the
    // work of the row's destructor and not of the model's.
    HotkeyRow row(model);
    row.show();
    auto* recorder = row.findChild<KeyCapRecorder*>(QStringLiteral("keycap"));
    auto* problem = row.findChild<TextBlock*>(QStringLiteral("grabProblem"));
    EXPECT_TRUE(problem->isHidden());
    recorder->click();
    QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    // The grab outcome is asked for again once listening has ended; during the pause there was
    // none.
    EXPECT_FALSE(problem->isHidden());
    EXPECT_EQ(problem->text(),
              QStringLiteral("Another program already uses Ctrl+Alt+K. Choose another shortcut."));
    recorder->click();  // the row goes away while listening: the grabs come back
    EXPECT_EQ(controls.paused, 1);
  }
  EXPECT_EQ(controls.paused, 0);
}

}  // namespace
}  // namespace tarvo
