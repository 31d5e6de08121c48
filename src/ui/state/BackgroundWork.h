#pragma once
// Runs jobs off the GUI thread; what they bring back goes through the MainExecutor.
#include <functional>
#include <memory>
#include <utility>

#include "support/MainExecutor.h"

namespace tarvo {

class BackgroundWork {
 public:
  virtual ~BackgroundWork() = default;
  virtual void run(std::function<void()> job) = 0;
};

// Runs `work` on a worker and hands its result to `land` on the GUI thread, unless `alive` has
// expired by then. `work` must reach nothing that `alive` guards; `main` outlives every job.
template <class Work, class Land>
void offMain(BackgroundWork& background, MainExecutor& main, std::weak_ptr<void> alive, Work work,
             Land land) {
  background.run([&main, alive = std::move(alive), work = std::move(work), land = std::move(land)]() mutable {
    main.post([alive, land = std::move(land), result = work()]() mutable {
      if (alive.lock()) land(std::move(result));
    });
  });
}

}  // namespace tarvo
