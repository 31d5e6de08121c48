#pragma once
// Races an operation that answers through a callback against a time limit: the first of the two
// decides, the later one is dropped and the timer is cancelled. Settle on the main thread.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "support/RaceBox.h"
#include "support/Scheduler.h"

namespace tarvo {

struct Deadline {
  // `done` receives the operation's value, or none when `seconds` pass first. The operation may
  // answer synchronously, later, or never (then only the timer decides).
  template <class T>
  static void race(Scheduler& scheduler, double seconds,
                   const std::function<void(std::function<void(T)>)>& operation,
                   std::function<void(std::optional<T>)> done) {
    struct Gate {
      RaceBox<bool> first;
      std::shared_ptr<TimerHandle> timer;
      std::function<void(std::optional<T>)> done;
    };
    auto gate = std::make_shared<Gate>();
    gate->done = std::move(done);
    auto settle = [](const std::shared_ptr<Gate>& g, std::optional<T> value) {
      if (!g->first.settle(true)) return;  // a later result: dropped
      if (g->timer) g->timer->cancel();
      auto finish = std::move(g->done);
      finish(std::move(value));
    };
    // The timer holds the gate weakly: an operation still in flight keeps it alive, and a
    // cancelled timer kept by the scheduler does not.
    std::weak_ptr<Gate> weak = gate;
    gate->timer = scheduler.schedule(Seconds(std::max(0.0, seconds)), [weak, settle] {
      if (auto g = weak.lock()) settle(g, std::nullopt);
    });
    operation([gate, settle](T value) { settle(gate, std::move(value)); });
  }
};

}  // namespace tarvo
