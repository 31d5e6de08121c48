#pragma once
// A wake notifier for tests: the test posts the wake itself.
#include <map>
#include <mutex>
#include <vector>

#include "platform/workspace/WakeNotifier.h"

namespace tarvo {

class FakeWakeNotifier final : public WakeNotifier {
 public:
  Token addWakeObserver(std::function<void()> handler) override {
    std::lock_guard lock(mutex_);
    observers_[++next_] = std::move(handler);
    return next_;
  }
  void removeWakeObserver(Token token) override {
    std::lock_guard lock(mutex_);
    observers_.erase(token);
  }
  // Runs every observer on the calling thread, outside the lock.
  void postWake() {
    std::vector<std::function<void()>> handlers;
    {
      std::lock_guard lock(mutex_);
      for (auto& [token, handler] : observers_) handlers.push_back(handler);
    }
    for (auto& handler : handlers) handler();
  }
  std::size_t observerCount() const {
    std::lock_guard lock(mutex_);
    return observers_.size();
  }

 private:
  mutable std::mutex mutex_;
  Token next_ = 0;
  std::map<Token, std::function<void()>> observers_;
};

}  // namespace tarvo
