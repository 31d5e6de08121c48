/*
 * Holds the process-wide scheduler pointer and implements a scheduler whose clock moves only in
 * advance(). schedule() files entries in a map ordered by due time, and advance() takes them out
 * one by one and runs them on the calling thread. The mutex guards the map and clock, while each
 * entry's atomic flag settles whether it was cancelled or fired.
 */
#include "support/Scheduler.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tarvo {
namespace {

std::atomic<Scheduler*> gShared{nullptr};

}  // namespace

Scheduler& Scheduler::shared() {
  Scheduler* scheduler = gShared.load(std::memory_order_acquire);
  if (scheduler == nullptr) {
    std::fputs("Scheduler::shared() used before Scheduler::setShared()\n", stderr);
    std::abort();
  }
  return *scheduler;
}

// Stores the bare pointer without taking ownership: the scheduler must outlive its use through
// shared().
void Scheduler::setShared(Scheduler* scheduler) {
  gShared.store(scheduler, std::memory_order_release);
}

struct ManualScheduler::Entry final : TimerHandle {
  explicit Entry(std::function<void()> f) : fn(std::move(f)) {}
  void cancel() override { cancelled.store(true); }
  std::function<void()> fn;
  std::atomic<bool> cancelled{false};
};

std::shared_ptr<TimerHandle> ManualScheduler::schedule(Seconds delay, std::function<void()> fn) {
  auto entry = std::make_shared<Entry>(std::move(fn));
  double seconds = delay.count() > 0 ? delay.count() : 0.0;
  std::lock_guard lock(mutex_);
  // The id breaks ties, so timers due at the same moment fire in the order they were scheduled.
  timers_.emplace(std::make_pair(now_ + seconds, nextId_++), entry);
  return entry;
}

int ManualScheduler::advance(Seconds by) {
  double target;
  {
    std::lock_guard lock(mutex_);
    target = now_ + (by.count() > 0 ? by.count() : 0.0);
  }
  int fired = 0;
  while (true) {
    std::shared_ptr<Entry> entry;
    {
      std::lock_guard lock(mutex_);
      auto it = timers_.begin();
      if (it == timers_.end() || it->first.first > target) break;
      // The clock steps to each due time before the callback runs. In advance(5) from 0, a timer
      // at 2 that schedules another after 2 puts it at 4, and it fires in the same call.
      if (it->first.first > now_) now_ = it->first.first;
      entry = it->second;
      timers_.erase(it);
    }
    if (entry->cancelled.exchange(true)) continue;  // a fired timer cannot be cancelled any more
    auto fn = std::move(entry->fn);
    // Run without the lock, so the callback can call schedule(), pending() or advance() itself.
    fn();
    ++fired;
  }
  std::lock_guard lock(mutex_);
  // A nested advance() may have moved the clock beyond target; it must not go back.
  if (target > now_) now_ = target;
  return fired;
}

std::size_t ManualScheduler::pending() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  // Cancelled entries stay in the map until their due time is reached, so they are skipped here.
  for (const auto& [key, entry] : timers_) count += entry->cancelled.load() ? 0 : 1;
  return count;
}

}  // namespace tarvo
