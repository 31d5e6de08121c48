/*
 * Checks a permission row at two levels: the static mapping from fields to pill words and tone,
 * and the built widget with its button and pill. The mapping needs no widget, so its cases are
 * plain values in a table. The widget tests start the GUI test app first, then read the row
 * through its object names or accessors, and the last one reuses a single row to show that new
 * fields replace the old state completely.
 */
#include "ui/shared/containers/PermissionRow.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

#include "ui/shared/indicators/StatusPill.h"
#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

using Tone = SettingsPillTone;

// The table pairs both granted values with absent, false and true needsAttention. When it is
// absent the tone follows granted: good if granted, warning if not. An explicit true gives a
// warning even for a granted permission, and an explicit false makes a missing one neutral.
TEST(PermissionRowTest, PillTextAndTone) {
  struct Case {
    bool granted;
    std::optional<QString> statusText;
    std::optional<bool> needsAttention;
    PermissionRow::Pill pill;
  };
  // Used with both granted values, to show that a status text replaces the words and leaves the
  // tone rule alone.
  const QString custom = QStringLiteral("Port 9222 open");
  const Case cases[] = {
      {true, std::nullopt, std::nullopt, {"Granted", Tone::good}},
      {false, std::nullopt, std::nullopt, {"Not granted", Tone::warning}},
      {true, std::nullopt, false, {"Granted", Tone::good}},
      {false, std::nullopt, false, {"Not granted", Tone::neutral}},
      {true, std::nullopt, true, {"Granted", Tone::warning}},
      {false, std::nullopt, true, {"Not granted", Tone::warning}},
      {true, custom, std::nullopt, {custom, Tone::good}},
      {false, custom, false, {custom, Tone::neutral}},
  };
  for (const Case& c : cases) {
    const auto pill = PermissionRow::pill(
        {.granted = c.granted, .statusText = c.statusText, .needsAttention = c.needsAttention});
    EXPECT_EQ(pill.text, c.pill.text) << c.granted << c.needsAttention.value_or(-1);
    EXPECT_EQ(pill.tone, c.pill.tone) << c.granted << c.needsAttention.value_or(-1);
  }
}

// The hidden case runs first and clicks nothing, so the final count of one comes from the single
// click in the shown case.
TEST(PermissionRowTest, ButtonOnlyWhenAskedForAndItRunsTheAction) {
  testing::guiTestApp();
  int opened = 0;
  for (const bool shows : {false, true}) {
    PermissionRow row(
        {.title = QStringLiteral("Accessibility"),
         .granted = false,
         .needsAttention = true,
         .showsButton = shows},
        [&] { ++opened; }, new QLabel(QStringLiteral("detail")));
    // Found in both cases: the button exists even when it is not asked for and is merely hidden.
    auto* button = row.findChild<QAbstractButton*>(QStringLiteral("openSettings"));
    ASSERT_TRUE(button);
    // The row itself is never shown here, so isVisible() would be false either way; isVisibleTo
    // asks whether the button would appear along with the row.
    ASSERT_EQ(button->isVisibleTo(&row), shows);
    EXPECT_TRUE(row.findChild<QLabel*>());
    EXPECT_TRUE(row.findChild<StatusPill*>(QStringLiteral("pill"))->showsGlyph());
    if (shows) {
      EXPECT_EQ(button->text(), QStringLiteral("Open Settings"));
      button->click();
    }
  }
  EXPECT_EQ(opened, 1);
}

TEST(PermissionRowTest, NewFieldsChangeThePillAndTheButtonInPlace) {
  testing::guiTestApp();
  PermissionRow row({.title = QStringLiteral("Accessibility"), .granted = false, .showsButton = true}, {});
  row.setFields({.title = QStringLiteral("Accessibility"), .granted = true, .showsButton = false});
  EXPECT_EQ(row.statusPill()->text(), QStringLiteral("Granted"));
  EXPECT_EQ(row.statusPill()->tone(), SettingsPillTone::good);
  EXPECT_FALSE(row.button()->isVisibleTo(&row));
  row.setFields({.title = QStringLiteral("Accessibility"), .granted = false, .showsButton = true});
  EXPECT_EQ(row.statusPill()->text(), QStringLiteral("Not granted"));
  EXPECT_TRUE(row.button()->isVisibleTo(&row));

  // A shorter text with the warning glyph still gets the room it asks for.
  row.resize(500, 60);
  row.show();
  row.setFields({.title = QStringLiteral("Screen Recording"),
                 .granted = false,
                 .statusText = QStringLiteral("Not needed"),
                 .needsAttention = false});
  // Lets the layout settle around the longer "Not needed" without a button, so the next change
  // starts from real, already applied geometry.
  QCoreApplication::processEvents();
  row.setFields({.title = QStringLiteral("Screen Recording"),
                 .granted = false,
                 .statusText = QStringLiteral("Off"),
                 .needsAttention = true,
                 .showsButton = true});
  QCoreApplication::processEvents();
  EXPECT_GE(row.statusPill()->width(), row.statusPill()->sizeHint().width());
  // The height must match exactly, while the width may exceed the hint: the pill must not be
  // stretched to the row's height.
  EXPECT_EQ(row.statusPill()->height(), row.statusPill()->sizeHint().height());
}

}  // namespace
}  // namespace tarvo
