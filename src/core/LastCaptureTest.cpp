/*
 * Checks the stored text and cause through their public functions, including one race between a
 * writer and a thread that clears and reads.
 */
#include "core/LastCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace tarvo {
namespace {

TEST(LastCaptureTest, ClearIfEqualsForgetsOnlyThatText) {
  lastCapture::setText("newest");
  EXPECT_FALSE(lastCapture::clearTextIfEquals("older"));
  EXPECT_EQ(lastCapture::text(), "newest");
  EXPECT_TRUE(lastCapture::clearTextIfEquals("newest"));
  EXPECT_FALSE(lastCapture::text());
  // With no block stored, even the empty text matches nothing.
  EXPECT_FALSE(lastCapture::clearTextIfEquals(""));
  lastCapture::setText("");
  EXPECT_TRUE(lastCapture::clearTextIfEquals(""));  // an empty block is still a block
  lastCapture::setText("again");
  lastCapture::clearText();
  EXPECT_FALSE(lastCapture::text());
}

// A read must give either nothing or all 4096 characters; anything else would mean it overlapped a
// swap.
TEST(LastCaptureTest, WritesAndClearsFromTwoThreadsStayWhole) {
  const std::string big(4096, 'x');
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) lastCapture::setText(big);
  });
  for (int i = 0; i < 2000; ++i) {
    lastCapture::clearTextIfEquals(big);
    auto seen = lastCapture::text();
    if (seen) {
      ASSERT_EQ(*seen, big);
    }
  }
  writer.join();
  lastCapture::clearText();
}

TEST(LastCaptureTest, PressCause) {
  // Holds only while no earlier test in the process has left a cause behind; the reset at the end
  // restores that state.
  EXPECT_FALSE(lastCapture::pressCause());
  lastCapture::setPressCause(RelayCause::offline);
  EXPECT_EQ(lastCapture::pressCause(), RelayCause::offline);
  lastCapture::setPressCause(RelayCause::signedOut);
  EXPECT_EQ(lastCapture::pressCause(), RelayCause::signedOut);
  lastCapture::setPressCause(std::nullopt);
  EXPECT_FALSE(lastCapture::pressCause());
}

}  // namespace
}  // namespace tarvo
