/*
 * Runs the row's model against in-memory controls, without a window: which chords are refused,
 * what is stored after a refusal, and how a failed grab is worded. The refusal tests look at the
 * controls as well as the model, because the stored shortcut and the message have to agree.
 */
#include "ui/settings/HotkeyRowModel.h"

#include <gtest/gtest.h>

#include "ui/settings/FakeShortcutControls.h"

namespace tarvo {
namespace {

using hotkeys::HotkeyName;
using hotkeys::Shortcut;
using namespace hotkeys;  // the modifier flags

const std::string kRefused = "Include Super or Ctrl — Tarvo blocks Alt-only shortcuts.";

TEST(HotkeyRowModelTest, AltOnlyIsRefusedAndThePreviousShortcutStaysStored) {
  struct Case {
    Shortcut recorded;
    bool refused;
  };
  // Here `option` is Alt and `command` is Super. The first two rows are the refused ones: Alt
  // alone and Alt with Shift. One more modifier, Ctrl or Super, is enough to pass, and so is
  // having no Alt at all.
  const Case cases[] = {
      {{"space", option}, true},
      {{"k", option | shift}, true},
      {{"k", control | option}, false},
      {{"k", command | option}, false},
      {{"k", command}, false},
      {{"k", control | option | shift}, false},
      {{"F5", 0}, false},
      {{"k", shift}, false},
  };
  for (const Case& c : cases) {
    // New controls and a new model for each case, so that no message or previous shortcut carries
    // over from the one before.
    FakeShortcutControls controls;
    const Shortcut before{"j", control | command};
    // Must come before the model is built, since its constructor takes the previous shortcut from
    // the controls. Super+Ctrl+J differs from every recorded chord, so a restored value cannot be
    // mistaken for an accepted one.
    controls.shortcuts[HotkeyName::capture] = before;
    HotkeyRowModel row(HotkeyName::capture, controls);
    row.shortcutChanged(c.recorded);
    const std::string what = c.recorded.storedText();
    EXPECT_EQ(controls.shortcuts[HotkeyName::capture], c.refused ? before : c.recorded) << what;
    EXPECT_EQ(row.rejectionMessage(), c.refused ? std::optional(kRefused) : std::nullopt) << what;
    EXPECT_EQ(row.previous(), c.refused ? before : c.recorded) << what;
  }
}

TEST(HotkeyRowModelTest, AfterAClearedShortcutARefusalRestoresTheDefaultAndAnAcceptedOneClearsTheMessage) {
  FakeShortcutControls controls;
  HotkeyRowModel row(HotkeyName::pasteLast, controls);
  // Leaves the model with no previous shortcut, which is what sends the refusal below to the
  // default.
  row.shortcutChanged(std::nullopt);
  EXPECT_EQ(controls.shortcuts[HotkeyName::pasteLast], std::nullopt);
  EXPECT_FALSE(row.rejectionMessage());

  row.shortcutChanged(Shortcut{"k", option});
  // Super+semicolon is the default of pasteLast; it is stored although previous() stays empty.
  EXPECT_EQ(controls.shortcuts[HotkeyName::pasteLast], (Shortcut{"semicolon", command}));
  EXPECT_EQ(row.rejectionMessage(), kRefused);
  EXPECT_EQ(row.previous(), std::nullopt) << "a refusal leaves the previous shortcut alone";

  row.shortcutChanged(Shortcut{"k", control | option});
  EXPECT_FALSE(row.rejectionMessage());
}

TEST(HotkeyRowModelTest, RowsKeepTheirOwnPreviousShortcutAndMessage) {
  FakeShortcutControls controls;
  // Both models share one controls object, so a mix-up of names would show in the other's entry.
  HotkeyRowModel capture(HotkeyName::capture, controls);
  HotkeyRowModel pasteLast(HotkeyName::pasteLast, controls);
  pasteLast.shortcutChanged(Shortcut{"p", control | option});
  capture.shortcutChanged(Shortcut{"space", option});
  EXPECT_EQ(controls.shortcuts[HotkeyName::capture], defaultShortcut(HotkeyName::capture));
  EXPECT_EQ(controls.shortcuts[HotkeyName::pasteLast], (Shortcut{"p", control | option}));
  EXPECT_TRUE(capture.rejectionMessage());
  EXPECT_FALSE(pasteLast.rejectionMessage());
}

TEST(HotkeyRowModelTest, AShortcutAnotherProgramHoldsIsReported) {
  FakeShortcutControls controls;
  controls.taken.insert("Ctrl+Alt+k");
  HotkeyRowModel row(HotkeyName::capture, controls);
  // The default shortcut is not in `taken`, so there is nothing to report yet.
  EXPECT_FALSE(row.grabProblem());
  row.shortcutChanged(Shortcut{"k", control | option});
  // `taken` matches the stored text with its small k; the message uses the display text with a
  // capital K.
  EXPECT_EQ(row.grabProblem(), "Another program already uses Ctrl+Alt+K. Choose another shortcut.");
  row.shortcutChanged(std::nullopt);
  EXPECT_FALSE(row.grabProblem());
}

}  // namespace
}  // namespace tarvo
