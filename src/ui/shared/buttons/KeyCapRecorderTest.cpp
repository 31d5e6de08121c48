/*
 * Drives the recorder as a user would, with synthetic clicks, key presses and enter and leave
 * events, and checks what it stores, shows and signals. The first test calls the static chord
 * mapping alone and needs no application; the other two start the GUI test application before they
 * build a recorder, since a QWidget cannot exist without one. Lambdas gather the signals into
 * local variables, so their order or number can be compared with what the input should cause.
 */
#include "ui/shared/buttons/KeyCapRecorder.h"

#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

using hotkeys::Shortcut;

TEST(KeyCapRecorderTest, ChordsItTakes) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    std::optional<std::string> stored;
  };
  // The double quote comes back as apostrophe with Shift kept apart, because a chord names the
  // unshifted key. F5 passes with no modifier, while k is refused bare or with Shift alone, and so
  // is Control pressed by itself.
  const Case cases[] = {
      {Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+k"},
      {Qt::Key_QuoteDbl, Qt::MetaModifier | Qt::ShiftModifier, "Shift+Super+apostrophe"},
      {Qt::Key_Space, Qt::AltModifier, "Alt+space"},
      {Qt::Key_F5, Qt::NoModifier, "F5"},
      {Qt::Key_K, Qt::NoModifier, std::nullopt},
      {Qt::Key_K, Qt::ShiftModifier, std::nullopt},
      {Qt::Key_Control, Qt::ControlModifier, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto chord = KeyCapRecorder::chord(c.key, c.modifiers);
    // Both sides are optionals, so a chord wrongly taken, wrongly refused or wrongly spelt fails
    // here alike.
    EXPECT_EQ(chord ? std::optional(chord->storedText()) : std::nullopt, c.stored) << c.key;
  }
}

TEST(KeyCapRecorderTest, ListensForOneChordThenReportsItBeforeListeningEnds) {
  testing::guiTestApp();
  KeyCapRecorder recorder;
  // Set before the signals are connected, so `heard` can hold only what the clicks and keys below
  // cause.
  recorder.setShortcut(Shortcut{"apostrophe", hotkeys::command});
  recorder.show();
  std::vector<std::string> heard;
  QObject::connect(&recorder, &KeyCapRecorder::shortcutEdited, [&](const std::optional<Shortcut>& s) {
    heard.push_back("change " + (s ? s->storedText() : std::string("none")));
  });
  QObject::connect(&recorder, &KeyCapRecorder::listeningChanged,
                   [&](bool on) { heard.push_back(on ? "listening" : "stopped"); });

  recorder.click();
  EXPECT_EQ(recorder.shownText(), KeyCapRecorder::kListeningPlaceholder);
  QTest::keyClick(&recorder, Qt::Key_K);  // a plain letter is not a shortcut: still listening
  EXPECT_TRUE(recorder.isListening());
  QTest::keyClick(&recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_FALSE(recorder.isListening());
  // The cap shows a capital K, while the stored text in `heard` keeps the keysym's lower-case k.
  EXPECT_EQ(recorder.shownText(), QStringLiteral("Ctrl+Alt+K"));

  recorder.click();
  QTest::keyClick(&recorder, Qt::Key_Escape);
  recorder.click();
  QTest::keyClick(&recorder, Qt::Key_Backspace);
  EXPECT_EQ(recorder.shownText(), KeyCapRecorder::kPlaceholder);
  EXPECT_EQ(heard, (std::vector<std::string>{"listening", "change Ctrl+Alt+k", "stopped", "listening",
                                             "stopped", "listening", "change none", "stopped"}));
}

TEST(KeyCapRecorderTest, TheClearButtonShowsAndWorksOnlyWhileHovered) {
  testing::guiTestApp();
  KeyCapRecorder recorder;
  recorder.show();
  int cleared = 0;
  // Counts only the edits that carry no value; recording a new shortcut would add 0.
  QObject::connect(&recorder, &KeyCapRecorder::shortcutEdited,
                   [&](const std::optional<Shortcut>& s) { cleared += !s; });
  const QPointF inside = recorder.clearButtonRect().center();
  QEnterEvent enter(inside, inside, inside);
  QEvent leave(QEvent::Leave);

  QApplication::sendEvent(&recorder, &enter);
  EXPECT_FALSE(recorder.showsClear()) << "nothing to clear";
  recorder.setShortcut(Shortcut{"k", hotkeys::control});
  EXPECT_TRUE(recorder.showsClear());
  QApplication::sendEvent(&recorder, &leave);
  EXPECT_FALSE(recorder.showsClear());
  QTest::mouseClick(&recorder, Qt::LeftButton, {}, inside.toPoint());
  EXPECT_EQ(cleared, 0) << "not hovered: the click starts listening instead";
  EXPECT_TRUE(recorder.isListening());
  // Needed before the next part: showsClear() is false during listening, so the click that follows
  // could not clear.
  recorder.stopListening();

  QApplication::sendEvent(&recorder, &enter);
  QTest::mouseClick(&recorder, Qt::LeftButton, {}, inside.toPoint());
  EXPECT_EQ(cleared, 1);
  EXPECT_FALSE(recorder.isListening());
  EXPECT_FALSE(recorder.shortcut());
}

}  // namespace
}  // namespace tarvo
