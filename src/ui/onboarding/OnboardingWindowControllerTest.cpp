/*
 * Checks the window around the set-up flow: its fixed frame, what finishing writes and in which
 * order it signals, and how that differs from simply closing it. The tests call finishSetup on the
 * root view or close the window directly, and collect the signals in a list to compare their
 * order. Two further tests cover the progress strip, first as a value and then as a widget.
 */
#include "ui/onboarding/OnboardingWindowController.h"

#include <string>
#include <vector>

#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/prefs/FakePreferences.h"
#include "ui/onboarding/OnboardingRootView.h"
#include "ui/onboarding/ProgressStrip.h"
#include "ui/testing/GuiTestApp.h"
#include "ui/testing/OnboardingTestEnvironment.h"

namespace tarvo {
namespace {

// Holds a controller that is built but not shown; a test shows the window when it needs it.
class OnboardingWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    onboarding_ = std::make_unique<OnboardingWindowController>(env_.services(*prefs_.standard()));
  }
  // The controller goes before the preferences and environment it refers to.
  void TearDown() override { onboarding_.reset(); }
  std::shared_ptr<FakePreferenceDomain> standard() { return prefs_.standard(); }

  QApplication& app_ = testing::guiTestApp();
  FakePreferences prefs_;
  testing::OnboardingTestEnvironment env_;
  std::unique_ptr<OnboardingWindowController> onboarding_;
  std::vector<std::string> events_;
};

TEST_F(OnboardingWindowTest, StartsHiddenWithFixedSizeAndTitle) {
  EXPECT_FALSE(onboarding_->isVisible());
  QMainWindow& window = onboarding_->window();
  EXPECT_EQ(window.windowTitle(), "Set up Tarvo");
  // The controller keeps ownership, so the window must survive a close.
  EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  // A menu bar takes height of its own; the content must still measure 640 by 560 afterwards, with
  // the window growing around it.
  window.menuBar()->addMenu(QStringLiteral("Edit"));  // the owner's main menu
  onboarding_->show();
  EXPECT_TRUE(onboarding_->isVisible());
  EXPECT_EQ(onboarding_->rootView().size(), QSize(640, 560));
  // Equal limits mean the user can't resize the window.
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
}

TEST_F(OnboardingWindowTest, FinishSetsPreferencesThenSaysFinishedThenWillClose) {
  standard()->set("onboardingStep", "tryIt");
  env_.granted = true;
  // Replaces the fixture's controller, which was built before the step was saved and so started
  // elsewhere.
  onboarding_ = std::make_unique<OnboardingWindowController>(env_.services(*prefs_.standard()));
  // Makes sure a poll is running, or the check that finishing stops it would pass for nothing.
  ASSERT_TRUE(onboarding_->rootView().model().isTryItPolling());
  // The expectations inside run during the signal, so they check the state a listener sees, not
  // just the final state.
  QObject::connect(onboarding_.get(), &OnboardingWindowController::finished, [this] {
    // The owner opens the Hub here: set-up already counts as complete, nothing polls any more.
    EXPECT_FALSE(onboarding_->rootView().model().isTryItPolling());
    EXPECT_EQ(standard()->string("onboardingStep"), "");
    EXPECT_EQ(standard()->boolean("onboardingComplete"), true);
    // The window is still open here, which lets the owner show another one before this one closes.
    EXPECT_TRUE(onboarding_->isVisible());
    events_.emplace_back("finished");
  });
  QObject::connect(onboarding_.get(), &OnboardingWindowController::willClose,
                   [this] { events_.emplace_back("willClose"); });
  onboarding_->show();

  onboarding_->rootView().finishSetup();

  // The list proves that both signals came once and in this order.
  EXPECT_EQ(events_, (std::vector<std::string>{"finished", "willClose"}));
  EXPECT_FALSE(onboarding_->isVisible());
  EXPECT_EQ(standard()->boolean("onboardingComplete"), true);
  EXPECT_EQ(standard()->string("onboardingStep"), "");  // an empty text, not a removal
}

// Closing is the controller's own work and doesn't depend on someone handling finished.
TEST_F(OnboardingWindowTest, FinishWithoutListenersStillCompletesAndCloses) {
  onboarding_->show();
  onboarding_->rootView().finishSetup();
  EXPECT_FALSE(onboarding_->isVisible());
  EXPECT_EQ(standard()->boolean("onboardingComplete"), true);
}

TEST_F(OnboardingWindowTest, ClosingByTheButtonSaysWillCloseOnlyAndWritesNothing) {
  standard()->set("onboardingStep", "accessibility");
  // Drops the write made just above, so what writes() holds later comes from the window alone.
  standard()->clearWrites();
  QObject::connect(onboarding_.get(), &OnboardingWindowController::finished,
                   [this] { events_.emplace_back("finished"); });
  QObject::connect(onboarding_.get(), &OnboardingWindowController::willClose,
                   [this] { events_.emplace_back("willClose"); });
  onboarding_->show();
  onboarding_->window().close();
  onboarding_->window().close();  // already hidden: nothing more

  // One entry after two calls to close: the second finds the window hidden and signals nothing.
  EXPECT_EQ(events_, (std::vector<std::string>{"willClose"}));
  EXPECT_TRUE(standard()->writes().empty());
  // The saved step stays, so set-up can resume there next time.
  EXPECT_EQ(standard()->string("onboardingStep"), "accessibility");
  EXPECT_FALSE(standard()->boolean("onboardingComplete"));
}

TEST_F(OnboardingWindowTest, OwnerMayLetGoOfTheControllerWhenFinished) {
  bool closed = false;
  QObject::connect(onboarding_.get(), &OnboardingWindowController::willClose, [&] { closed = true; });
  // Destroys the controller, its window and the root view while finishSetup is still on the call
  // stack, so the code after the signal must not touch them.
  QObject::connect(onboarding_.get(), &OnboardingWindowController::finished, [this] { onboarding_.reset(); });
  onboarding_->show();
  onboarding_->rootView().finishSetup();
  EXPECT_EQ(onboarding_, nullptr);
  // The controller returns before closing, so willClose isn't emitted in this case.
  EXPECT_FALSE(closed);
  // The flag was written before the signal, so it holds even with the controller gone.
  EXPECT_EQ(standard()->boolean("onboardingComplete"), true);
}

TEST(ProgressStripTest, FillsUpToTheCurrentStepAndSaysWhichStep) {
  struct Case {
    int segment;
    std::vector<bool> filled;
    const char* label;
  };
  const Case cases[] = {{1, {true, false, false, false}, "Step 1 of 4"},
                        {2, {true, true, false, false}, "Step 2 of 4"},
                        {4, {true, true, true, true}, "Step 4 of 4"}};
  for (const auto& c : cases) {
    const ProgressStrip strip{c.segment, 4};
    // Segments count from 1 and the vector from 0. For segment 2, positions 1 and 2 are filled and
    // 3 and 4 are not.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(strip.isFilled(i), c.filled[i - 1]) << c.segment << " " << i;
    EXPECT_EQ(strip.accessibilityLabel(), c.label);
  }
}

TEST(ProgressStripTest, ViewSizesFourCapsulesAndNeverFewerThanOne) {
  testing::guiTestApp();
  ProgressStripView view(ProgressStrip{2, 4});
  // Four capsules of 36 with three gaps of 6 between them make 144 + 18 = 162 wide, at a height of
  // 4.
  EXPECT_EQ(view.sizeHint(), QSize(4 * 36 + 3 * 6, 4));
  EXPECT_EQ(view.accessibleName(), "Step 2 of 4");
  // A count of 0 is raised to 1.
  view.setStrip(ProgressStrip{1, 0});
  EXPECT_EQ(view.strip().count, 1);
}

}  // namespace
}  // namespace tarvo
