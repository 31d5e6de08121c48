#pragma once
// A model's "off the GUI thread" work, queued for the test to run one job at a time on its own
// thread, with what each job posts back to the manual GUI executor. Header-only.
#include <cstddef>
#include <deque>
#include <functional>
#include <utility>

#include "support/ManualExecutor.h"
#include "ui/state/BackgroundWork.h"

namespace tarvo::testing {

class BackgroundQueue final : public BackgroundWork {
 public:
  explicit BackgroundQueue(ManualExecutor& main) : main_(main) {}

  // What the model is given to run its work with: this queue, or the same as a function.
  void run(std::function<void()> work) override { jobs_.push_back(std::move(work)); }
  std::function<void(std::function<void()>)> runner() {
    return [this](std::function<void()> work) { run(std::move(work)); };
  }

  // Runs the queued work and what it posts back until both are idle; `eachPass` after every drain.
  void settle(const std::function<void()>& eachPass = {}) {
    while (true) {
      main_.drain();
      if (eachPass) eachPass();
      if (jobs_.empty()) return;
      runFirst();
    }
  }
  // Runs only the first queued job and what it posts back.
  void runNext() {
    runFirst();
    main_.drain();
  }

  std::size_t size() const { return jobs_.size(); }
  bool empty() const { return jobs_.empty(); }

 private:
  void runFirst() {
    auto work = std::move(jobs_.front());
    jobs_.pop_front();
    work();
  }

  ManualExecutor& main_;
  std::deque<std::function<void()>> jobs_;
};

}  // namespace tarvo::testing
