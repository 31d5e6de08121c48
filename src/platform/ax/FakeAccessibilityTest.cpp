#include "platform/ax/FakeAccessibility.h"

#include <gtest/gtest.h>

namespace tarvo::ax {
namespace {

TEST(FakeAccessibility, LoadsFixtureValuesFailuresAndReferences) {
  ManualClock clock;
  FakeAccessibility tree(&clock);
  auto app = tree.loadApplication(nlohmann::json::parse(R"({
    "pid": 9, "focusedWindow": "w", "focusedElement": "f",
    "children": [{"id": "w", "role": "AXWindow", "frame": [1, 2, 30, 40],
                  "attrs": {"AXValue": 3, "AXLinked": {"ref": "f"}},
                  "children": [{"id": "f", "role": "AXTextField", "value": "hi", "delay": 0.5,
                                "fail": ["AXTitle"]}]}]})"));
  ASSERT_EQ(tree.applicationElement(9), app);
  auto window = app->element(kFocusedWindow);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->point(kPosition), (Point{1, 2}));
  EXPECT_EQ(window->size(kSize), (Size{30, 40}));
  EXPECT_FALSE(window->text(kValue));  // a number is not text
  EXPECT_EQ(window->element("AXLinked"), tree.find("f"));
  auto field = app->element(kFocusedUIElement);
  ASSERT_TRUE(field);
  EXPECT_EQ(field->element(kParent), window);
  EXPECT_EQ(field->text(kValue), "hi");
  EXPECT_FALSE(field->text(kTitle));
  EXPECT_EQ(window->elements(kChildren)->size(), 1u);
  EXPECT_TRUE(tree.wasRead("f", kTitle));
}

TEST(FakeAccessibility, MessagingTimeOutIsInheritedAndCutsSlowReads) {
  ManualClock clock;
  FakeAccessibility tree(&clock);
  auto app = tree.addApplication(1);
  auto slow = app->addChild("slow");
  slow->set(kRole, std::string("AXGroup"));
  slow->setDelay(2);
  app->setMessagingTimeout(0.5f);
  const auto before = clock.monotonic();
  auto children = app->elements(kChildren);
  ASSERT_TRUE(children);
  EXPECT_FALSE((*children)[0]->text(kRole));
  EXPECT_EQ(clock.monotonic() - before, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace tarvo::ax
