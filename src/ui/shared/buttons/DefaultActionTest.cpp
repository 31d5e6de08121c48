/*
 * Checks that Return and the keypad's Enter click a card's primary button from a field in the
 * card, and that a disabled or hidden button, or focus outside the card, stops Return. Each test
 * gets a fresh window and counts the button's clicked signals.
 */
#include "ui/shared/buttons/DefaultAction.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

// A window with a card (a field and its primary button) and a field outside the card.
class DefaultActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* column = new QVBoxLayout(&window_);
    auto* cardColumn = new QVBoxLayout(card_);
    cardColumn->addWidget(field_);
    cardColumn->addWidget(primary_);
    column->addWidget(card_);
    column->addWidget(outside_);
    bindDefaultAction(card_, primary_);
    window_.show();
    // Focus goes to widgets of the active window, so it is activated before a test sets the focus.
    QApplication::setActiveWindow(&window_);
  }

  // Declared first because members initialise in order: the application must exist before a widget
  // is built.
  QApplication& app_ = testing::guiTestApp();
  QWidget window_;
  QWidget* card_ = new QWidget;
  QLineEdit* field_ = new QLineEdit;
  QPushButton* primary_ = new QPushButton(QStringLiteral("Email me a sign-in link"));
  QLineEdit* outside_ = new QLineEdit;
};

TEST_F(DefaultActionTest, ReturnAndEnterClickTheEnabledPrimaryFromInsideTheCard) {
  QSignalSpy clicked(primary_, &QPushButton::clicked);
  field_->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), field_);
  QTest::keyClick(field_, Qt::Key_Return);
  EXPECT_EQ(clicked.count(), 1);
  // A keypad's Enter carries this modifier; the shortcut bound to the bare key must still match.
  QTest::keyClick(field_, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(clicked.count(), 2);
}

TEST_F(DefaultActionTest, NothingWhenThePrimaryIsDisabledHiddenOrTheFocusIsElsewhere) {
  QSignalSpy clicked(primary_, &QPushButton::clicked);
  field_->setFocus();
  primary_->setEnabled(false);
  QTest::keyClick(field_, Qt::Key_Return);
  primary_->setEnabled(true);
  primary_->hide();
  QTest::keyClick(field_, Qt::Key_Return);
  primary_->show();
  outside_->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), outside_);
  QTest::keyClick(outside_, Qt::Key_Return);
  // One count covers all three presses, so a click from any of them fails here.
  EXPECT_EQ(clicked.count(), 0);
  // And the binding is still live afterwards.
  field_->setFocus();
  QTest::keyClick(field_, Qt::Key_Return);
  EXPECT_EQ(clicked.count(), 1);
}

}  // namespace
}  // namespace tarvo
