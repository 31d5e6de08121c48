/*
 * Drives the executor and the timer scheduler with an event loop that the test thread pumps
 * itself, so that thread plays the GUI thread. Queued work and timers run only inside pumpUntil,
 * which is why checks made before a pump expect nothing to have happened yet.
 */
#include "platform/executor/linux/QtMainExecutor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <thread>

#include "platform/executor/linux/QtScheduler.h"
#include "platform/executor/linux/QtTestLoop.h"

namespace tarvo {
namespace {

QCoreApplication& app() {
  return testing::ensureCoreApplication();
}

using testing::pumpUntil;

TEST(QtMainExecutor, PostAndRunReachTheGuiThread) {
  app();
  QtMainExecutor executor;
  EXPECT_TRUE(executor.isMainThread());
  bool direct = false;
  executor.run([&] { direct = true; });
  EXPECT_TRUE(direct);

  std::vector<int> order;
  executor.post([&] { order.push_back(1); });
  executor.post([&] { order.push_back(2); });
  // A post is queued even when made on the GUI thread, so nothing has run before the first pump.
  EXPECT_TRUE(order.empty());

  std::atomic<bool> workerDone{false};
  std::atomic<bool> ranOnGui{false};
  std::atomic<bool> postedOnGui{false};
  std::thread worker([&] {
    EXPECT_FALSE(executor.isMainThread());
    executor.run([&] { ranOnGui = executor.isMainThread(); });
    executor.post([&] { postedOnGui = executor.isMainThread(); });
    workerDone = true;
  });
  // Pump before joining: the worker stays blocked in run until this thread processes events, so
  // joining first would deadlock.
  EXPECT_TRUE(pumpUntil([&] { return workerDone && postedOnGui; }));
  worker.join();
  EXPECT_TRUE(ranOnGui);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(QtMainExecutor, ClosedItRunsNoQueuedOrLaterPostButTheGuiThreadsOwnWork) {
  app();
  QtMainExecutor executor;
  int posted = 0;
  executor.post([&] { ++posted; });
  executor.close();
  executor.post([&] { ++posted; });
  bool reached = false;
  // This call bypasses the closed gate. Qt delivers queued calls to one object in order, so once
  // it has run, the post made before close has been dispatched and dropped.
  QMetaObject::invokeMethod(
      executor.context(), [&] { reached = true; }, Qt::QueuedConnection);
  EXPECT_TRUE(pumpUntil([&] { return reached; }));
  EXPECT_EQ(posted, 0);
  bool direct = false;
  executor.run([&] { direct = true; });
  EXPECT_TRUE(direct);
}

TEST(QtScheduler, TimersFireOnTheGuiThreadInDueOrderUnlessCancelled) {
  app();
  QtMainExecutor executor;
  QtScheduler scheduler(executor);
  std::vector<std::string> fired;
  scheduler.schedule(Seconds(0.03), [&] { fired.push_back("later"); });
  scheduler.schedule(Seconds(0), [&] { fired.push_back("now"); });
  auto cancelled = scheduler.schedule(Seconds(0.01), [&] { fired.push_back("cancelled"); });
  cancelled->cancel();

  std::atomic<bool> fromWorkerOnGui{false};
  std::thread worker(
      [&] { scheduler.schedule(Seconds(0.001), [&] { fromWorkerOnGui = executor.isMainThread(); }); });
  worker.join();
  // The cancelled timer was due before "later", so had it fired, it would have taken the second
  // slot.
  EXPECT_TRUE(pumpUntil([&] { return fired.size() == 2 && fromWorkerOnGui; }));
  EXPECT_EQ(fired, (std::vector<std::string>{"now", "later"}));
  cancelled->cancel();  // twice is harmless
}

}  // namespace
}  // namespace tarvo
