#include "app/TrustProbe.h"

#include <gtest/gtest.h>

#include <deque>

namespace tarvo {
namespace {

TEST(TrustProbe, AnswersAtOnceWithOneCheckAtATimeOffTheCaller) {
  bool answer = false;
  int checks = 0;
  std::deque<std::function<void()>> offMain;
  TrustProbe probe([&] { return ++checks, answer; },
                   [&](std::function<void()> work) { offMain.push_back(std::move(work)); });

  EXPECT_FALSE(probe.trusted());  // the first read waits for its answer
  EXPECT_EQ(checks, 1);
  EXPECT_TRUE(offMain.empty());

  answer = true;
  EXPECT_FALSE(probe.trusted());  // the last answer, while a check starts elsewhere
  EXPECT_FALSE(probe.trusted());  // no second check while one runs
  ASSERT_EQ(offMain.size(), 1u);
  EXPECT_EQ(checks, 1);

  offMain.front()();
  offMain.pop_front();
  EXPECT_EQ(checks, 2);
  EXPECT_TRUE(probe.trusted());
  EXPECT_EQ(offMain.size(), 1u);  // and the next check is under way
}

}  // namespace
}  // namespace tarvo
