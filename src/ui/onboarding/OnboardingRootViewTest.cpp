/*
 * Drives the real view and model with fake preferences, permissions, sign-in and time, mostly by
 * key presses and clicks as a user would. The fixture shows and activates a view at the welcome
 * step for each test. The tests then read the result from named child widgets, the saved step, and
 * the events and counters of the environment. Time moves only where a test advances the scheduler.
 */
#include "ui/onboarding/OnboardingRootView.h"

#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/prefs/FakePreferences.h"
#include "ui/onboarding/ProgressStrip.h"
#include "ui/testing/GuiTestApp.h"
#include "ui/testing/OnboardingTestEnvironment.h"

namespace tarvo {
namespace {

using Step = OnboardingState::Step;

// Needs no application or widget, as the layout is a plain value compared field by field.
TEST(OnboardingLayoutTest, StripBackAndPaddingFollowTheStep) {
  const std::pair<Step, OnboardingLayout> cases[] = {
      {Step::welcome, {1, false, 32}},
      {Step::signIn, {2, true, 20}},
      {Step::accessibility, {3, true, 32}},
      {Step::tryIt, {4, false, 32}},
  };
  for (const auto& [step, layout] : cases) EXPECT_EQ(OnboardingLayout::forStep(step), layout) << int(step);
}

class OnboardingRootViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The callback only counts, so the tests can tell both that finishing happened and that it
    // happened once.
    view_ = std::make_unique<OnboardingRootView>(env_.services(*prefs_.standard()), [this] { ++finished_; });
    view_->show();
    // Key presses go to the application's focus widget, and there is one only while a window is
    // active.
    QApplication::setActiveWindow(view_.get());
  }
  // The view goes while the preferences and environment it refers to still exist.
  void TearDown() override { view_.reset(); }
  template <class T = QWidget>
  T* find(const char* name, QWidget* in = nullptr) {
    // A missing widget is recorded as a failure under its name, and null is returned; shown
    // handles that null, while other callers use the result directly.
    T* w = (in ? in : view_.get())->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return w;
  }
  bool shown(const char* name, QWidget* in = nullptr) {
    QWidget* w = find(name, in);
    // Asks whether the widget would be visible with the view on screen, so a hidden parent between
    // the two counts as hidden.
    return w && w->isVisibleTo(view_.get());
  }
  // Return with the focus in the current card.
  void pressReturn() {
    QWidget* card = view_->card();
    card->setFocus();
    // The card may pass its focus on to a child, so the key goes to whichever widget holds it now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  std::string card() const { return view_->card()->objectName().toStdString(); }

  QApplication& app_ = testing::guiTestApp();
  FakePreferences prefs_;
  testing::OnboardingTestEnvironment env_;
  std::unique_ptr<OnboardingRootView> view_;
  int finished_ = 0;
};

// Goes through the whole flow in one test, since each step starts from what the previous one left
// behind.
TEST_F(OnboardingRootViewTest, ReturnWalksEveryStepAndTheFrameFollows) {
  EXPECT_EQ(view_->size(), QSize(640, 560));
  struct Expect {
    const char* card;
    const char* strip;
    bool back;
    int verticalPadding;
  };
  // Compares the card and its frame together, so a card change with a stale strip, padding or Back
  // row fails under that card's name.
  auto check = [&](const Expect& e) {
    SCOPED_TRACE(e.card);
    EXPECT_EQ(card(), e.card);
    EXPECT_EQ(find("strip")->accessibleName(), e.strip);
    EXPECT_EQ(shown("backRow"), e.back);
    EXPECT_EQ(shown("backSpacer"), !e.back);
    EXPECT_EQ(find("cardArea")->layout()->contentsMargins(),
              QMargins(32, e.verticalPadding, 32, e.verticalPadding));
    const QWidget* strip = find("strip");
    // Under the strip: 12, then the Back row or the 21 high spacer, to the window's bottom.
    const int below = view_->height() - strip->geometry().bottom() - 1;
    // bottom() is the strip's last row, hence the extra 1: with that row at 526 in a height of
    // 560, 33 rows are left, which is 12 + 21. With Back shown, the height depends on the button,
    // so it isn't checked.
    if (!e.back) {
      EXPECT_EQ(below, 12 + 21);
    }
  };

  check({"welcomeCard", "Step 1 of 4", false, 32});
  pressReturn();
  check({"signInCard", "Step 2 of 4", true, 20});
  EXPECT_TRUE(shown("cardChecking"));
  EXPECT_FALSE(find("signedInCard")->isVisibleTo(view_.get()));
  // Completing the sign-in only swaps what the card shows; the step changes with the Return that
  // follows.
  env_.lastSignIn->completeSignIn({"ann@example.com", "Ann"}, false);
  EXPECT_TRUE(shown("signedInCard"));
  // Sent without refocusing the card, so this also checks that focus is on something that takes
  // Return after the swap.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  check({"accessibilityCard", "Step 3 of 4", true, 32});
  EXPECT_EQ(prefs_.standard()->string("onboardingStep"), "accessibility");
  pressReturn();
  // One Return first requests the permission and then opens the pane. The step stays, and the
  // button offers to do it again.
  EXPECT_EQ(env_.events, (std::vector<std::string>{"request", "pane"}));
  EXPECT_EQ(find<QPushButton>("primary", view_->card())->text(), "Set up Accessibility again");
  env_.granted = true;
  // Granting alone changes nothing on screen; the poll notices it within this half second of fake
  // time.
  env_.scheduler.advance(Seconds(0.5));
  check({"tryItCard", "Step 4 of 4", false, 32});
  // Reaching the last step isn't finishing; that takes one more Return.
  EXPECT_EQ(finished_, 0);
  pressReturn();
  EXPECT_EQ(finished_, 1);
  EXPECT_EQ(prefs_.standard()->string("onboardingStep"), "");
  EXPECT_FALSE(view_->model().isTryItPolling()) << "finishing stops the poll";
}

TEST_F(OnboardingRootViewTest, BackReturnsAStepAndTheSignInStepGetsAFreshModel) {
  find<QPushButton>("primary", view_->card())->click();
  EXPECT_EQ(env_.signInsMade, 1);
  find<QPushButton>("back")->click();
  EXPECT_EQ(card(), "welcomeCard");
  find<QPushButton>("primary", view_->card())->click();
  env_.lastSignIn->completeSignIn({"ann@example.com", std::nullopt}, false);
  // Called on the model directly, because this test is about Back and not about the card's button.
  view_->model().signInDone();
  EXPECT_EQ(card(), "accessibilityCard");
  find<QPushButton>("back")->click();
  EXPECT_EQ(card(), "signInCard");
  // One model for each entry to the step: the first visit, the return from welcome, and Back from
  // the accessibility step.
  EXPECT_EQ(env_.signInsMade, 3);
  EXPECT_TRUE(shown("cardChecking")) << "a new sign-in model checks again";
}

TEST_F(OnboardingRootViewTest, AResumedWindowTakesReturnAtOnceThoughBackComesFirst) {
  // The step is read when a view is built, so the fixture's view can't serve and a second one is
  // made after the saved step is set.
  view_.reset();
  prefs_.standard()->set("onboardingStep", "accessibility");
  view_ = std::make_unique<OnboardingRootView>(env_.services(*prefs_.standard()), [] {});
  view_->show();
  QApplication::setActiveWindow(view_.get());
  // Without a visible Back button ahead of the card, the key press below would prove nothing.
  ASSERT_TRUE(shown("back"));
  // pressReturn would set the focus itself; here it must already be in the card from the view's
  // showEvent.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(env_.events, (std::vector<std::string>{"request", "pane"}));
}

TEST_F(OnboardingRootViewTest, HidingTheViewStopsThePolls) {
  view_->model().begin();
  // The two calls bring the model to the accessibility step, whose poll runs while the permission
  // isn't granted.
  view_->model().signInDone();
  EXPECT_TRUE(view_->model().isAccessibilityPolling());
  view_->hide();
  EXPECT_FALSE(view_->model().isAccessibilityPolling());
  EXPECT_EQ(prefs_.standard()->string("onboardingStep"), "accessibility") << "closing keeps the step";
}

}  // namespace
}  // namespace tarvo
