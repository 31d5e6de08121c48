/*
 * Queues work under a mutex and runs it, in the order posted, on whichever thread calls drain. run
 * from another thread posts a wrapper and sleeps until that has been drained, then passes on any
 * exception. drainUntil alternates between draining and short waits until its condition holds or
 * time runs out.
 */
#include "support/ManualExecutor.h"

#include <chrono>
#include <exception>
#include <memory>

namespace tarvo {

ManualExecutor::ManualExecutor() : main_(std::this_thread::get_id()) {}

void ManualExecutor::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  cv_.notify_all();
}

void ManualExecutor::run(std::function<void()> fn) {
  // Queueing here would block the very thread that is expected to drain.
  if (isMainThread()) {
    fn();
    return;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
    std::exception_ptr error;
  };
  // Shared with the queued wrapper: run can see finished and return before the wrapper reaches
  // notify_all, which still needs the condition variable.
  auto done = std::make_shared<Done>();
  post([done, fn = std::move(fn)] {
    try {
      fn();
    } catch (...) {
      // Stored before finished is set under the mutex, so the waiting thread sees it once its wait
      // ends.
      done->error = std::current_exception();
    }
    {
      std::lock_guard lock(done->mutex);
      done->finished = true;
    }
    done->cv.notify_all();
  });
  std::unique_lock lock(done->mutex);
  done->cv.wait(lock, [&] { return done->finished; });
  if (done->error) std::rethrow_exception(done->error);
}

bool ManualExecutor::isMainThread() const {
  return std::this_thread::get_id() == main_;
}

int ManualExecutor::drain() {
  int ran = 0;
  while (true) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) break;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    // Called without the lock, so that fn can post more work, which this same loop then runs. If
    // fn throws, it has already left the queue and the rest stays queued.
    fn();
    ++ran;
  }
  return ran;
}

std::size_t ManualExecutor::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

bool ManualExecutor::drainUntil(const std::function<bool()>& done, double timeoutSeconds) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
  while (true) {
    drain();
    // Asked before the deadline is checked, so even a timeout of 0 drains and asks once.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::unique_lock lock(mutex_);
    // `done` may depend on worker state that posts nothing, so wake up now and then to ask again.
    cv_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)),
                   [&] { return !queue_.empty(); });
  }
}

}  // namespace tarvo
