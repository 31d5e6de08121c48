#pragma once
// A MainExecutor for tests: posted work waits until the test drains it. The thread that
// constructed it counts as the main thread; `run` from another thread blocks until drained.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "support/MainExecutor.h"

namespace tarvo {

class ManualExecutor final : public MainExecutor {
 public:
  ManualExecutor();
  void post(std::function<void()> fn) override;
  void run(std::function<void()> fn) override;
  bool isMainThread() const override;

  // Runs queued work (and what it queues) until the queue is empty; returns how many ran.
  int drain();
  std::size_t pending() const;
  // Drains until `done` returns true or the wall-clock bound passes; for tests with workers.
  bool drainUntil(const std::function<bool()>& done, double timeoutSeconds = 5.0);

 private:
  std::thread::id main_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace tarvo
