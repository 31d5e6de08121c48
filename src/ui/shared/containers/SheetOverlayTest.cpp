/*
 * Drives a real window with synthetic clicks, keys and close requests, and checks that the sheet
 * over it keeps them to itself until it goes away. The harness focuses one of the window's own
 * fields and only then presents the sheet, so the focus has a known place to return to.
 * Single-window tests inherit the harness through the fixture, while the table test builds a fresh
 * one for each row. Dismissals only bump a counter and leave the sheet up, so one sheet can be
 * asked more than once.
 */
#include "ui/shared/containers/SheetOverlay.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

// A window with a button and a field of its own, and a sheet holding two fields and a button.
struct Harness {
  // Call once, before using the widget pointers, which are null until then.
  void build(SheetOverlay::Dismiss dismiss) {
    auto* column = new QVBoxLayout(&window_);
    under_ = new QPushButton(QStringLiteral("Under"));
    underField_ = new QLineEdit;
    column->addWidget(under_);
    column->addWidget(underField_);
    windowShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), &window_);
    // The window's own Escape (closing a page, say) must neither fire nor swallow the sheet's.
    windowEscape_ = new QShortcut(QKeySequence(Qt::Key_Escape), &window_);
    auto* content = new QWidget;
    auto* sheetColumn = new QVBoxLayout(content);
    for (auto** field : {&first_, &second_}) {
      *field = new QLineEdit;
      sheetColumn->addWidget(*field);
    }
    done_ = new QPushButton(QStringLiteral("Done"));
    sheetColumn->addWidget(done_);
    window_.resize(500, 400);
    window_.show();
    // QApplication::focusWidget() reports focus only for the active window, so the focus checks
    // depend on this.
    QApplication::setActiveWindow(&window_);
    underField_->setFocus();
    sheet_ = new SheetOverlay(&window_, content, dismiss, [this] { ++dismissed_; });
    sheet_->present();
  }

  // Declared before window_ because members are built in this order, and a QWidget cannot be
  // constructed until the application object exists.
  QApplication& app_ = testing::guiTestApp();
  QWidget window_;
  QPushButton* under_ = nullptr;
  QLineEdit* underField_ = nullptr;
  QShortcut* windowShortcut_ = nullptr;
  QShortcut* windowEscape_ = nullptr;
  QLineEdit* first_ = nullptr;
  QLineEdit* second_ = nullptr;
  QPushButton* done_ = nullptr;
  SheetOverlay* sheet_ = nullptr;
  int dismissed_ = 0;
};

class SheetOverlayTest : public ::testing::Test, protected Harness {};

TEST_F(SheetOverlayTest, EscapeBackdropAndCloseByKind) {
  struct Row {
    SheetOverlay::Dismiss dismiss;
    int afterEscape;
    // A running total, not a fresh count: with escapeOrClose the Escape gives 1 and the close adds
    // another, making 2.
    int afterClose;
    bool windowStaysOpen;
  };
  for (const auto& row : {Row{SheetOverlay::Dismiss::none, 0, 0, false},
                          Row{SheetOverlay::Dismiss::escapeOrClose, 1, 2, true}}) {
    SCOPED_TRACE(int(row.dismiss));
    // A harness per row, since the first row really closes its window; the fixture's own is never
    // built in this test.
    Harness f;
    f.build(row.dismiss);
    QSignalSpy underClicked(f.under_, &QPushButton::clicked);
    QSignalSpy windowEscape(f.windowEscape_, &QShortcut::activated);

    // The backdrop: a click where the window's button lies does nothing at all.
    const QPoint onUnder = f.under_->mapTo(&f.window_, f.under_->rect().center());
    // If the card covered the button, the click would land on the card and say nothing about the
    // backdrop.
    ASSERT_FALSE(f.sheet_->card()->geometry().contains(onUnder));
    // Sent to the native window so that Qt itself picks the widget under the point. Aimed at the
    // button directly, the click would bypass the sheet.
    QTest::mouseClick(f.window_.windowHandle(), Qt::LeftButton, {}, onUnder);
    EXPECT_EQ(underClicked.count(), 0);
    EXPECT_EQ(f.dismissed_, 0);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(f.dismissed_, row.afterEscape);
    EXPECT_EQ(windowEscape.count(), 0);
    EXPECT_TRUE(f.sheet_->isVisible());

    f.window_.close();
    EXPECT_EQ(f.dismissed_, row.afterClose);
    EXPECT_EQ(f.window_.isVisible(), row.windowStaysOpen);
  }
}

TEST_F(SheetOverlayTest, CoversTheWindowAndKeepsTheFocusAndKeys) {
  build(SheetOverlay::Dismiss::none);
  EXPECT_EQ(sheet_->geometry(), window_.rect());
  EXPECT_EQ(sheet_->card()->objectName(), QStringLiteral("sheetCard"));
  EXPECT_EQ(sheet_->card()->geometry().center(), window_.rect().center());
  window_.resize(640, 480);
  EXPECT_EQ(sheet_->geometry(), window_.rect());

  EXPECT_EQ(QApplication::focusWidget(), first_);
  QTest::keyClick(first_, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), second_);
  // Tab goes round inside the sheet: Done, then back to the first field.
  QTest::keyClick(second_, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), done_);
  QTest::keyClick(done_, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), first_);
  QTest::keyClick(first_, Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), done_);

  // Focus taken by something under the sheet comes back to it.
  underField_->setFocus();
  // Any widget inside the sheet will do here; which one gets the focus back is left open.
  EXPECT_TRUE(sheet_->isAncestorOf(QApplication::focusWidget()));

  QSignalSpy shortcut(windowShortcut_, &QShortcut::activated);
  QTest::keyClick(first_, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(shortcut.count(), 0);

  // Gone: the focus returns to where it was and the window's shortcuts work again.
  sheet_->hide();
  // The attempt to focus underField_ above was turned away, yet that field is also where the focus
  // was before present(), so it is the one restored.
  EXPECT_EQ(QApplication::focusWidget(), underField_);
  QTest::keyClick(underField_, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(shortcut.count(), 1);
}

TEST_F(SheetOverlayTest, ALaterSheetIsInFrontAndOwnsEscape) {
  build(SheetOverlay::Dismiss::escapeOrClose);
  int frontDismissed = 0;
  auto* front = new SheetOverlay(&window_, new QLineEdit, SheetOverlay::Dismiss::escapeOrClose,
                                 [&frontDismissed] { ++frontDismissed; });
  front->present();
  ASSERT_TRUE(front->isAncestorOf(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(frontDismissed, 1);
  EXPECT_EQ(dismissed_, 0);
  // Deleted from the test body, outside its own callback, and before frontDismissed, which that
  // callback refers to, goes out of scope.
  delete front;
  EXPECT_TRUE(sheet_->isAncestorOf(QApplication::focusWidget()) ||
              QApplication::focusWidget() == underField_);
}

}  // namespace
}  // namespace tarvo
