#pragma once
// Scheduler on Qt timers. Timers live on the executor's (GUI) thread whichever thread asked.
#include "platform/executor/linux/QtMainExecutor.h"
#include "support/Scheduler.h"

namespace tarvo {

class QtScheduler final : public Scheduler {
 public:
  explicit QtScheduler(QtMainExecutor& executor) : executor_(executor) {}
  std::shared_ptr<TimerHandle> schedule(Seconds delay, std::function<void()> fn) override;

 private:
  QtMainExecutor& executor_;
};

}  // namespace tarvo
