#pragma once
// A first-result-wins box, and a blocking run raced against a time budget. The worker runs on a
// thread of its own that is never stopped: when the budget passes first, the waiter goes on with
// the time-out value and the worker's late result is dropped. The box is shared by the worker
// thread and the waiter, so it lives until the last of them lets go.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "support/Log.h"
#include "support/Types.h"

namespace tarvo {

template <class T>
class RaceBox {
 public:
  // The first offer wins; later ones are dropped. Callable from any thread. True when accepted.
  bool settle(T value) {
    {
      std::lock_guard lock(lock_);
      if (settled_) return false;
      settled_ = true;
      pendingValue_ = std::move(value);
    }
    // Woken outside the lock, so the waiter never wakes into a held lock.
    ready_.notify_all();
    return true;
  }

  // Blocks until a value has been settled and returns it.
  T awaitValue() {
    std::unique_lock lock(lock_);
    ready_.wait(lock, [&] { return settled_; });
    return std::move(*pendingValue_);
  }

  // Blocks until a value has been settled or `deadline` passed; at the deadline `timeoutValue` is
  // offered like any other value, so a worker that settled a moment earlier still wins.
  template <class Deadline>
  T awaitValue(Deadline deadline, T timeoutValue) {
    {
      std::unique_lock lock(lock_);
      if (!ready_.wait_until(lock, deadline, [&] { return settled_; })) {
        lock.unlock();
        settle(std::move(timeoutValue));
      }
    }
    return awaitValue();
  }

  bool isSettled() const {
    std::lock_guard lock(lock_);
    return settled_;
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable ready_;
  std::optional<T> pendingValue_;
  bool settled_ = false;
};

// A budget in seconds as a steady-clock duration: below zero, or not a number, counts as zero;
// very long budgets are held to a day so the clock cannot overflow.
inline std::chrono::steady_clock::duration raceBudget(double seconds) {
  if (!(seconds > 0)) seconds = 0;
  if (seconds > 86400) seconds = 86400;
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9)));
}

// Runs `worker` on a new detached thread and waits at most `budget` for it; the first of the two
// decides. A worker that throws, or a thread that cannot be started, leaves the time-out value.
template <class T>
T raceBlockingRun(std::function<T()> worker, Seconds budget, T timeoutValue) {
  auto box = std::make_shared<RaceBox<T>>();
  const auto deadline = std::chrono::steady_clock::now() + raceBudget(budget.count());
  try {
    std::thread([box, worker = std::move(worker)]() mutable {
      try {
        box->settle(worker());
      } catch (...) {
        // No exception leaves the thread; the waiter gets the time-out value.
        TARVO_LOG(capture, "raced worker threw ", log::currentExceptionType());
      }
    }).detach();
  } catch (const std::system_error&) {
    return timeoutValue;
  }
  return box->awaitValue(deadline, std::move(timeoutValue));
}

}  // namespace tarvo
