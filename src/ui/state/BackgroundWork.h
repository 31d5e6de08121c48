#pragma once
// Runs jobs off the GUI thread; what they bring back goes through the MainExecutor.
#include <functional>

namespace tarvo {

class BackgroundWork {
 public:
  virtual ~BackgroundWork() = default;
  virtual void run(std::function<void()> job) = 0;
};

}  // namespace tarvo
