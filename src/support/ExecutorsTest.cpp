/*
 * Exercises the executors, schedulers and clocks that stand in for a main thread and real time.
 * Work and timers run only when a test drains or advances them, which makes order and counts
 * exact. The shared-instance tests install a local object and clear it again before it goes out of
 * scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/Clock.h"
#include "support/MainExecutor.h"
#include "support/ManualExecutor.h"
#include "support/Scheduler.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

TEST(ManualExecutor, PostedWorkRunsInOrderOnlyWhenDrained) {
  ManualExecutor executor;
  std::vector<int> order;
  executor.post([&] {
    order.push_back(1);
    executor.post([&] { order.push_back(3); });
  });
  executor.post([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(executor.pending(), 2u);
  // Work posted during the drain is run too, behind what was already queued, hence three items and
  // the order 1, 2, 3.
  EXPECT_EQ(executor.drain(), 3);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(executor.pending(), 0u);
}

TEST(ManualExecutor, RunIsDirectOnTheMainThreadAndBlocksFromAWorker) {
  ManualExecutor executor;
  EXPECT_TRUE(executor.isMainThread());
  bool direct = false;
  executor.run([&] { direct = true; });
  EXPECT_TRUE(direct);

  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    EXPECT_FALSE(executor.isMainThread());
    executor.run([&] { ranOnMain = executor.isMainThread(); });
    returned = true;
  });
  // The worker's run waits for this thread, so the queue must be drained before the join; joining
  // first would leave both threads waiting.
  EXPECT_TRUE(executor.drainUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_TRUE(ranOnMain);
}

TEST(ManualExecutor, DrainUntilGivesUpAtItsBound) {
  ManualExecutor executor;
  EXPECT_FALSE(executor.drainUntil([] { return false; }, 0.01));
}

TEST(MainExecutor, SharedIsWhatWasSet) {
  ManualExecutor executor;
  MainExecutor::setShared(&executor);
  EXPECT_EQ(&MainExecutor::shared(), &executor);
  // Cleared so that no later test finds a pointer to the destroyed local executor.
  MainExecutor::setShared(nullptr);
}

TEST(ManualClock, AdvancesBothClocksAndSetsTheWallClockAlone) {
  ManualClock clock;
  auto wall = clock.now();
  auto mono = clock.monotonic();
  clock.advance(Seconds(2.5));
  EXPECT_EQ(clock.now() - wall, 2500ms);
  EXPECT_EQ(clock.monotonic() - mono, 2500ms);
  clock.setNow(wall - 1h);
  EXPECT_EQ(clock.now(), wall - 1h);
  // Setting the wall clock back an hour leaves the monotonic difference at 2.5 seconds.
  EXPECT_EQ(clock.monotonic() - mono, 2500ms);
  EXPECT_GT(Clock::system().now().time_since_epoch().count(), 0);
}

TEST(ManualScheduler, FiresDueTimersInOrderAndHonoursCancel) {
  ManualScheduler scheduler;
  std::vector<std::string> fired;
  scheduler.schedule(Seconds(2), [&] { fired.push_back("two"); });
  auto one = scheduler.schedule(Seconds(1), [&] { fired.push_back("one"); });
  auto cancelled = scheduler.schedule(Seconds(1.5), [&] { fired.push_back("cancelled"); });
  scheduler.schedule(Seconds(1), [&] {
    fired.push_back("one-b");
    // Scheduled from a timer: due within the same advance, so it fires too.
    scheduler.schedule(Seconds(0.5), [&] { fired.push_back("nested"); });
  });
  cancelled->cancel();
  // Three remain of the four scheduled, as a cancelled timer no longer counts.
  EXPECT_EQ(scheduler.pending(), 3u);
  EXPECT_EQ(scheduler.advance(Seconds(0.5)), 0);
  // Time goes from 0.5 to 2. The two timers due at 1 fire in the order they were scheduled, the
  // nested one is due at 1 + 0.5 = 1.5, and the one due exactly at 2 is included.
  EXPECT_EQ(scheduler.advance(Seconds(1.5)), 4);
  EXPECT_EQ(fired, (std::vector<std::string>{"one", "one-b", "nested", "two"}));
  one->cancel();  // after firing: harmless
  EXPECT_EQ(scheduler.pending(), 0u);
}

TEST(Scheduler, SharedIsWhatWasSet) {
  ManualScheduler scheduler;
  Scheduler::setShared(&scheduler);
  EXPECT_EQ(&Scheduler::shared(), &scheduler);
  Scheduler::setShared(nullptr);
}

}  // namespace
}  // namespace tarvo
