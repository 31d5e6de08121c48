/*
 * Checks that a RaceBox keeps the first value offered, a time-out value included, and that
 * raceBlockingRun hands back its worker's result.
 */
#include "support/RaceBox.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(RaceBox, FirstOfferWins) {
  RaceBox<int> box;
  EXPECT_TRUE(box.settle(1));
  EXPECT_FALSE(box.settle(2));
  EXPECT_EQ(box.awaitValue(), 1);
  RaceBox<int> late;
  // The deadline has already passed, so -1 settles the box and the later offer of 3 is refused.
  EXPECT_EQ(late.awaitValue(std::chrono::steady_clock::now(), -1), -1);
  EXPECT_FALSE(late.settle(3));
}

TEST(RaceBox, BlockingRunDeliversTheWorkersValue) {
  EXPECT_EQ(raceBlockingRun<int>([] { return 7; }, Seconds(60), -1), 7);
}

}  // namespace
}  // namespace tarvo
