/*
 * Keeps the answer and its flags in a block that queued checks share, so a check can finish
 * without the probe itself.
 */
#include "app/TrustProbe.h"

#include <thread>

#include "platform/ax/Accessibility.h"

namespace tarvo {

TrustProbe::TrustProbe(std::function<bool()> check, RunOffMain runOffMain)
    : state_(std::make_shared<State>()), runOffMain_(std::move(runOffMain)) {
  state_->check = std::move(check);
  if (!runOffMain_) runOffMain_ = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
}

// Only the first call's backend is used; later arguments are ignored.
TrustProbe& TrustProbe::shared(std::shared_ptr<ax::Accessibility> accessibility) {
  // Never destroyed: a check still running at exit holds only its shared state.
  static auto* probe = new TrustProbe([accessibility] { return accessibility->isProcessTrusted(); });
  return *probe;
}

bool TrustProbe::trusted() {
  if (!state_->known.load()) {
    state_->value.store(state_->check());
    // Set after the value, so whoever sees `known` also sees an answer.
    state_->known.store(true);
    return state_->value.load();
  }
  if (!state_->checking.exchange(true)) {
    runOffMain_([state = state_] {
      state->value.store(state->check());
      // Cleared last, so the next check starts only after this answer is stored.
      state->checking.store(false);
    });
  }
  return state_->value.load();
}

}  // namespace tarvo
