/*
 * Switches the display from spinner to text and back, checking that one piece hides whenever the
 * other shows.
 */
#include "ui/shared/indicators/OnboardingChecking.h"

#include <gtest/gtest.h>

#include "ui/shared/indicators/Spinner.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

TEST(OnboardingCheckingTest, ShowsTheSpinnerOrTheText) {
  testing::guiTestApp();
  OnboardingChecking checking;
  // isVisible() is true only when the ancestors are shown too, so without this the visibility
  // checks would fail.
  checking.show();
  auto* spinner = checking.findChild<Spinner*>(QStringLiteral("spinner"));
  auto* text = checking.findChild<TextBlock*>(QStringLiteral("checkingText"));
  ASSERT_TRUE(spinner && text);
  EXPECT_TRUE(spinner->isVisible());
  EXPECT_FALSE(text->isVisible());
  EXPECT_FALSE(spinner->isTurning()) << "still under the offscreen platform";

  checking.setDisplay({CheckingDisplay::Kind::text, "Checking your account…"});
  EXPECT_FALSE(spinner->isVisible());
  EXPECT_TRUE(text->isVisible());
  EXPECT_EQ(text->text(), QStringLiteral("Checking your account…"));

  // An empty initialiser means the default display, whose kind is spinner.
  checking.setDisplay({});
  EXPECT_TRUE(spinner->isVisible());
  EXPECT_FALSE(text->isVisible());
}

}  // namespace
}  // namespace tarvo
