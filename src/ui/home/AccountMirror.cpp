/*
 * Loads the account state on a worker and publishes it on the GUI thread, one load at a time.
 * refresh() starts a load or queues its completion; landed() stores the result, calls the
 * completion and serves the queue with one more load.
 */
#include "ui/home/AccountMirror.h"

#include <utility>

#include "support/MainExecutor.h"

namespace tarvo {

AccountMirror::AccountMirror(Load load, std::function<bool()> refusedPending, MainExecutor& main,
                             RunOffMain runOffMain)
    : load_(std::move(load)),
      refusedPending_(std::move(refusedPending)),
      main_(main),
      runOffMain_(std::move(runOffMain)),
      self_(std::make_shared<AccountMirror*>(this)) {}

// Cleared as well as released: landed() may be holding its own reference to it while a completion
// destroys the mirror.
AccountMirror::~AccountMirror() {
  *self_ = nullptr;
}

void AccountMirror::refresh(std::function<void()> completion) {
  if (inFlight_) {
    queued_.push_back(std::move(completion));
    return;
  }
  inFlight_ = true;
  // Asked here, on the GUI thread, and not on the worker.
  const bool refused = refusedPending_ ? refusedPending_() : false;
  const std::int64_t started = generation;
  runOffMain_([weak = std::weak_ptr(self_), load = load_, main = &main_, refused, started,
               completion = std::move(completion)]() mutable {
    SessionLoad result = load();
    main->post([weak, refused, started, result = std::move(result), completion = std::move(completion)] {
      if (auto self = weak.lock(); self && *self) (*self)->landed(started, refused, result, completion);
    });
  });
}

void AccountMirror::landed(std::int64_t started, bool refused, const SessionLoad& result,
                           const std::function<void()>& completion) {
  // A result is dropped when `generation` changed since the load began; the completion still runs.
  if (generation == started) state = AccountState::fromSessionLoad(result, refused);
  inFlight_ = false;
  // The completion may drop whatever owns this mirror: nothing of it is touched afterwards.
  const auto self = self_;
  if (completion) completion();
  if (!*self || queued_.empty()) return;
  auto taken = std::exchange(queued_, {});
  refresh([taken = std::move(taken)] {
    for (const auto& c : taken)
      if (c) c();
  });
}

}  // namespace tarvo
