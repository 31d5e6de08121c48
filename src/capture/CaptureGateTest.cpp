/*
 * Checks the gate against a manual clock, a manual scheduler and a manual main-thread executor, so
 * 35 s pass without waiting. The test thread plays the main thread: advance moves the clock and
 * then the scheduler, which fires due time-outs, and work that worker threads send to the main
 * thread runs when a test drains the executor. Worker threads are real; tests join them or block
 * on their results before checking what they did. The last tests leave the fixture aside and check
 * the process-wide gate and the application name lookup.
 */
#include "capture/CaptureGate.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "core/TimingRow.h"
#include "platform/workspace/FakeWorkspace.h"
#include "support/Clock.h"
#include "support/ManualExecutor.h"
#include "support/Paths.h"
#include "support/Scheduler.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

// Lets a test act between the timer being scheduled and the gate storing its cancel callable.
class HookedTimer final : public GateTimer {
 public:
  explicit HookedTimer(Scheduler& scheduler) : inner_(scheduler) {}
  std::function<void()> schedule(Seconds delay, std::function<void()> fire) override {
    auto cancel = inner_.schedule(delay, std::move(fire));
    // The inner timer is pending by now, but acquire has not yet received the cancel callable; the
    // hook runs in that gap.
    if (afterSchedule) afterSchedule();
    return cancel;
  }
  std::function<void()> afterSchedule;

 private:
  SchedulerGateTimer inner_;
};

class CaptureGateTest : public ::testing::Test {
 protected:
  void SetUp() override { MainExecutor::setShared(&main_); }
  void TearDown() override {
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(workersMutex_);
      workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    // Cleared after the joins: a worker that releases a hold still needs the executor to post the
    // cancel.
    MainExecutor::setShared(nullptr);
  }

  // Moves the clock first, so a time-out firing sees the elapsed time.
  void advance(double seconds) {
    clock_.advance(Seconds(seconds));
    scheduler_.advance(Seconds(seconds));
  }

  // Starts real threads but keeps them in workers_ instead of detaching them, because their work
  // uses the fixture and must end before it does.
  CaptureGate::Spawn recordingSpawn() {
    return [this](std::function<void()> work) {
      std::lock_guard lock(workersMutex_);
      workers_.emplace_back(std::move(work));
    };
  }

  ManualExecutor main_;
  ManualScheduler scheduler_;
  ManualClock clock_;
  std::shared_ptr<HookedTimer> timer_ = std::make_shared<HookedTimer>(scheduler_);
  std::mutex workersMutex_;
  std::vector<std::thread> workers_;
  // Declared after the timer, clock and worker list: its initializer reads timer_, and it is
  // destroyed before them.
  CaptureGate gate_{timer_, [this] { return clock_.now(); }, Seconds(35), recordingSpawn()};
  std::vector<double> timeouts_;
  CaptureGate::OnTimeout recordTimeouts() {
    return [this](double elapsed) { timeouts_.push_back(elapsed); };
  }
};

TEST_F(CaptureGateTest, OneHoldAtATimeWithRisingGenerations) {
  auto first = gate_.acquire(recordTimeouts());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->generation(), 1u);
  EXPECT_EQ(first->acquiredAt(), clock_.now());
  EXPECT_EQ(gate_.acquire(recordTimeouts()), nullptr);
  EXPECT_EQ(scheduler_.pending(), 1u);  // the refused acquire scheduled nothing

  EXPECT_TRUE(first->isCurrent());
  EXPECT_TRUE(gate_.release(first));
  EXPECT_FALSE(gate_.release(first));  // a second release is harmless
  EXPECT_FALSE(first->isCurrent());
  EXPECT_FALSE(first->claim());
  EXPECT_EQ(scheduler_.pending(), 0u);

  auto second = gate_.acquire(recordTimeouts());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->generation(), 2u);
  EXPECT_FALSE(gate_.release(first));  // the old hold cannot end the new one
  EXPECT_TRUE(second->isCurrent());
  advance(100);
  // The one entry is the second hold's, which was left unclaimed; the first hold's timer was
  // cancelled by its release.
  EXPECT_EQ(timeouts_.size(), 1u);
}

TEST_F(CaptureGateTest, UnclaimedHoldTimesOutOnceAfterThirtyFiveSeconds) {
  auto hold = gate_.acquire(recordTimeouts());
  advance(34.9);
  EXPECT_TRUE(timeouts_.empty());
  EXPECT_TRUE(hold->isCurrent());  // asking does not claim
  advance(0.1);
  ASSERT_EQ(timeouts_.size(), 1u);
  EXPECT_NEAR(timeouts_[0], 35.0, 1e-6);
  EXPECT_FALSE(hold->isCurrent());
  EXPECT_FALSE(hold->claim());
  EXPECT_FALSE(gate_.release(hold));
  advance(100);
  EXPECT_EQ(timeouts_.size(), 1u);
  auto next = gate_.acquire(recordTimeouts());
  ASSERT_TRUE(next);
  EXPECT_EQ(next->generation(), 2u);
}

TEST_F(CaptureGateTest, HoldClaimedAtThirtyFourSecondsNeverTimesOut) {
  auto hold = gate_.acquire(recordTimeouts());
  advance(34);
  EXPECT_TRUE(hold->claim());
  // The timer still comes due at 35 s, but fire finds the hold claimed and leaves it; from then on
  // a release is what ends it.
  advance(26);  // 60 s after the acquire
  EXPECT_TRUE(timeouts_.empty());
  EXPECT_TRUE(hold->isCurrent());
  EXPECT_TRUE(hold->claim());  // stays claimable until released
  EXPECT_EQ(gate_.acquire(recordTimeouts()), nullptr);
  EXPECT_TRUE(gate_.release(hold));
  advance(100);
  EXPECT_TRUE(timeouts_.empty());
}

TEST_F(CaptureGateTest, ReleaseCancelsThePendingTimeOut) {
  auto hold = gate_.acquire(recordTimeouts());
  advance(10);
  EXPECT_TRUE(gate_.release(hold));
  EXPECT_EQ(scheduler_.pending(), 0u);
  advance(100);
  EXPECT_TRUE(timeouts_.empty());
}

TEST_F(CaptureGateTest, ReleaseBeforeTheCancelCallableIsStored) {
  bool releasedEarly = false;
  // Runs inside acquire. The release finds no cancel callable to call and just sets released_;
  // acquire then sees the flag and cancels the timer itself.
  timer_->afterSchedule = [&] { releasedEarly = gate_.release(gate_.currentHold()); };
  auto hold = gate_.acquire(recordTimeouts());
  timer_->afterSchedule = nullptr;
  ASSERT_TRUE(hold);
  EXPECT_TRUE(releasedEarly);
  EXPECT_FALSE(hold->isCurrent());
  EXPECT_EQ(scheduler_.pending(), 0u);  // cancelled as soon as the cancel callable existed

  // A newer hold times out on its own schedule only, once.
  advance(20);
  // Acquired at 20 s, so due at 55 s. The next check, at 40 s, is past the first hold's 35 s mark.
  auto newer = gate_.acquire(recordTimeouts());
  ASSERT_TRUE(newer);
  advance(20);  // the first hold's 35 s have passed
  EXPECT_TRUE(timeouts_.empty());
  EXPECT_TRUE(newer->isCurrent());
  advance(15);
  ASSERT_EQ(timeouts_.size(), 1u);
  EXPECT_NEAR(timeouts_[0], 35.0, 1e-6);
}

// A timer whose cancel is lost: the stale time-out must still leave a newer hold alone.
class DeafTimer final : public GateTimer {
 public:
  explicit DeafTimer(Scheduler& scheduler) : scheduler_(scheduler) {}
  std::function<void()> schedule(Seconds delay, std::function<void()> fire) override {
    scheduler_.schedule(delay, std::move(fire));
    return [] {};
  }

 private:
  Scheduler& scheduler_;
};

// The old hold is due at 35 s and the newer one, acquired at 10 s, at 45 s. The variable old keeps
// the released hold alive, so it is the generation check in fire, 1 against 2, that stops the
// stale time-out and not an expired weak pointer.
TEST_F(CaptureGateTest, StaleTimeOutLeavesANewerHoldAlone) {
  std::vector<std::string> fired;
  CaptureGate gate(std::make_shared<DeafTimer>(scheduler_), [this] { return clock_.now(); });
  auto old = gate.acquire([&](double) { fired.push_back("old"); });
  advance(10);
  EXPECT_TRUE(gate.release(old));
  auto newer = gate.acquire([&](double) { fired.push_back("newer"); });
  advance(25);  // the old hold's time-out fires now
  EXPECT_TRUE(fired.empty());
  EXPECT_TRUE(newer->isCurrent());
  advance(10);
  EXPECT_EQ(fired, (std::vector<std::string>{"newer"}));
}

// The gate ends with its timer still pending. When that comes due at 35 s the weak pointer to the
// core has expired, so the callback is not called, though the hold itself is still alive.
TEST_F(CaptureGateTest, TimeOutOfAHoldOutlivingItsGateDoesNothing) {
  std::vector<double> fired;
  std::shared_ptr<CaptureHold> hold;
  {
    CaptureGate gate(std::make_shared<SchedulerGateTimer>(scheduler_), [this] { return clock_.now(); });
    hold = gate.acquire([&](double s) { fired.push_back(s); });
  }
  advance(40);
  EXPECT_TRUE(fired.empty());
  EXPECT_FALSE(hold->claim());
  EXPECT_FALSE(hold->isCurrent());
}

TEST_F(CaptureGateTest, RunThenReleaseFromAWorkerReleasesOnTheMainThread) {
  auto hold = gate_.acquire(recordTimeouts());
  std::atomic<bool> bodySawCurrent{false};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    gate_.runThenRelease(hold, [&](const std::shared_ptr<CaptureHold>& h) { bodySawCurrent = h->claim(); });
    done = true;
  });
  // Draining has to come before the join: the worker waits for its release to run on this thread,
  // and joining first would block both.
  ASSERT_TRUE(main_.drainUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(bodySawCurrent);
  EXPECT_EQ(gate_.currentHold(), nullptr);
  EXPECT_EQ(scheduler_.pending(), 0u);

  // Called on the main thread it releases right away.
  auto next = gate_.acquire(recordTimeouts());
  gate_.runThenRelease(next, [](const std::shared_ptr<CaptureHold>&) {});
  EXPECT_FALSE(next->isCurrent());
  EXPECT_TRUE(timeouts_.empty());
}

TEST_F(CaptureGateTest, ExclusiveRunOnAHeldGateIsBusyWithoutStarting) {
  auto hold = gate_.acquire(recordTimeouts());
  bool started = false, finished = false;
  auto result = gate_.runExclusive<int>(
      [&] {
        started = true;
        return 1;
      },
      [&](const int&) { finished = true; });
  EXPECT_EQ(result.kind(), CaptureGate::Exclusive<int>::Kind::busy);
  EXPECT_FALSE(started);
  EXPECT_FALSE(finished);
  EXPECT_TRUE(hold->isCurrent());
}

TEST_F(CaptureGateTest, ExclusiveRunFinishesAfterOnFinishedAndRelease) {
  std::vector<std::string> events;
  std::mutex eventsMutex;
  // This blocks the test thread, which stands for the main thread, and still ends: the worker's
  // release posts the timer's cancel and does not wait for it.
  auto result = gate_.runExclusive<std::string>(
      [&] {
        std::lock_guard lock(eventsMutex);
        events.push_back(gate_.currentHold() ? "operation:held" : "operation:idle");
        return std::string("block");
      },
      [&](const std::string& value) {
        std::lock_guard lock(eventsMutex);
        events.push_back("finished:" + value + (gate_.currentHold() ? ":held" : ":idle"));
      });
  ASSERT_TRUE(result.isFinished());
  EXPECT_EQ(result.value(), "block");
  EXPECT_EQ(events, (std::vector<std::string>{"operation:held", "finished:block:held"}));
  // runExclusive releases the hold before it settles the outcome, so the gate is free by the time
  // the caller returns.
  EXPECT_EQ(gate_.currentHold(), nullptr);
  main_.drain();  // the cancel from the worker reaches the timer on the main thread
  EXPECT_EQ(scheduler_.pending(), 0u);
  advance(100);
  EXPECT_TRUE(timeouts_.empty());
}

TEST_F(CaptureGateTest, ExclusiveRunOutlastingTheTimeOutLeavesANewerHoldAlone) {
  std::promise<void> started;
  std::promise<void> letFinish;
  std::shared_future<void> finishSignal = letFinish.get_future().share();
  std::atomic<bool> onFinishedRan{false};
  std::atomic<bool> operationReturned{false};

  // The call blocks until the outcome is settled, so it gets a thread of its own and this one
  // stays free to advance the time.
  auto caller = std::async(std::launch::async, [&] {
    return gate_.runExclusive<int>(
        [&] {
          started.set_value();
          finishSignal.wait();
          operationReturned = true;
          return 42;
        },
        [&](const int&) { onFinishedRan = true; });
  });
  // The operation starts after acquire has scheduled the timer. Advancing earlier could move the
  // scheduler before there was a time-out to fire.
  started.get_future().wait();

  advance(35);  // the time-out fires here, on the main thread
  auto outcome = caller.get();
  EXPECT_EQ(outcome.kind(), CaptureGate::Exclusive<int>::Kind::timedOut);

  auto newer = gate_.acquire(recordTimeouts());
  ASSERT_TRUE(newer);
  EXPECT_EQ(newer->generation(), 2u);

  letFinish.set_value();
  {
    std::lock_guard lock(workersMutex_);
    // The join makes sure the late worker has tried its claim before the checks below; clearing
    // the list keeps TearDown from joining the threads again.
    for (auto& t : workers_) t.join();
    workers_.clear();
  }
  EXPECT_TRUE(operationReturned);
  EXPECT_FALSE(onFinishedRan);
  EXPECT_TRUE(newer->isCurrent());
  EXPECT_TRUE(newer->claim());  // the late result claimed nothing of the newer hold
  // Runs whatever the worker posted first, so a wrongly sent cancel would show in the count.
  main_.drain();
  EXPECT_EQ(scheduler_.pending(), 1u);  // nor cancelled its time-out
  EXPECT_TRUE(gate_.release(newer));
}

// Points HOME at an emptied directory named after the process id while a test runs, so the test
// can expect exactly one timings row.
class RecordTimeoutTest : public CaptureGateTest {
 protected:
  void SetUp() override {
    CaptureGateTest::SetUp();
    home_ = std::filesystem::temp_directory_path() / ("gate-timeout-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    if (const char* old = std::getenv("HOME")) oldHome_ = old;
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("HOME", oldHome_.c_str(), 1);
    std::filesystem::remove_all(home_);
    CaptureGateTest::TearDown();
  }
  std::filesystem::path home_;
  std::string oldHome_;
};

TEST_F(RecordTimeoutTest, RowNamesTheAppFrontmostAtTheTimeOut) {
  FakeWorkspace workspace;
  workspace.setFrontmost(RunningApplication{"org.mozilla.firefox", "Firefox", 10});
  int flashes = 0;
  auto hold = gate_.acquire([&](double elapsed) {
    CaptureGate::recordTimeout([&] { return clock_.now(); }, [&] { return frontmostAppName(workspace); },
                               [&] { ++flashes; }, elapsed);
  });
  ASSERT_TRUE(hold);
  // The name getter runs when the time-out fires, so the row must carry this application and not
  // Firefox. The comma and quotes check that the name survives writing and parsing.
  workspace.setFrontmost(RunningApplication{"org.gnome.TextEditor", "Text, \"Editor\"", 11});
  // The clock goes 0.9 ms further than the scheduler, which shows that the row takes its time from
  // the clock and drops the fraction of a millisecond.
  clock_.advance(Seconds(35.0009));
  scheduler_.advance(Seconds(35));

  EXPECT_EQ(flashes, 1);
  auto text = paths::readFile(TimingRow::timingsFile());
  ASSERT_TRUE(text);
  auto rows = TimingRow::parseRows(*text);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{TimingRow::formatTimestamp(clock_.now()), "Text, \"Editor\"",
                                               "", "0", "0", "35000", "0", "false", "0", "error:timeout"}));
}

// Reads the gate without acquiring: it lasts as long as the process, and a hold left on it would
// carry over to other tests.
TEST(SharedCaptureGateTest, IsOneGateWithTheThirtyFiveSecondHold) {
  EXPECT_EQ(&CaptureGate::shared(), &CaptureGate::shared());
  EXPECT_EQ(CaptureGate::shared().holdTimeout(), Seconds(35));
  EXPECT_EQ(CaptureGate::shared().currentHold(), nullptr);
}

TEST(FrontmostAppNameTest, UnknownWithoutANamedApp) {
  FakeWorkspace workspace;
  EXPECT_EQ(frontmostAppName(workspace), "unknown");
  workspace.setFrontmost(RunningApplication{"x", "", 1});
  EXPECT_EQ(frontmostAppName(workspace), "unknown");
  workspace.setFrontmost(RunningApplication{"x", "Files", 1});
  EXPECT_EQ(frontmostAppName(workspace), "Files");

  Workspace::setShared(&workspace);
  EXPECT_EQ(frontmostAppName(), "Files");
  // Unset before workspace goes out of scope, so no pointer to it is left behind.
  Workspace::setShared(nullptr);
  EXPECT_EQ(frontmostAppName(), "unknown");  // no workspace wired: no frontmost application
}

}  // namespace
}  // namespace tarvo
