#pragma once
// The GUI thread as an executor. Product code hops to it with post (fire and forget) or run
// (blocking hop from a worker; direct when already on it). Production uses Qt's event loop;
// tests use ManualExecutor and drain it themselves so every effect's order is observable.
#include <functional>

namespace tarvo {

class MainExecutor {
 public:
  virtual ~MainExecutor() = default;
  virtual void post(std::function<void()> fn) = 0;
  // Runs fn on the main thread and waits for it.
  virtual void run(std::function<void()> fn) = 0;
  virtual bool isMainThread() const = 0;

  // The process-wide executor; set once by the composition root (or a test).
  static MainExecutor& shared();
  static void setShared(MainExecutor* executor);
};

}  // namespace tarvo
