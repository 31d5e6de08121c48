#pragma once
// Timers on the main thread. Production: QTimer (platform backend). Tests: ManualScheduler,
// whose timers fire only when the test advances it.
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "support/Types.h"

namespace tarvo {

class TimerHandle {
 public:
  virtual ~TimerHandle() = default;
  virtual void cancel() = 0;
};

class Scheduler {
 public:
  virtual ~Scheduler() = default;
  // Runs fn once on the main thread after `delay`, unless cancelled first.
  virtual std::shared_ptr<TimerHandle> schedule(Seconds delay, std::function<void()> fn) = 0;
  static Scheduler& shared();
  static void setShared(Scheduler* scheduler);
};

class ManualScheduler final : public Scheduler {
 public:
  std::shared_ptr<TimerHandle> schedule(Seconds delay, std::function<void()> fn) override;
  // Fires, in due order, every timer due within `by`; returns how many fired.
  int advance(Seconds by);
  std::size_t pending() const;

 private:
  struct Entry;
  mutable std::mutex mutex_;
  double now_ = 0;
  std::uint64_t nextId_ = 0;
  std::map<std::pair<double, std::uint64_t>, std::shared_ptr<Entry>> timers_;
};

}  // namespace tarvo
