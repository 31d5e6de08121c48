#pragma once
// "The computer woke from sleep" (logind's PrepareForSleep(false) on Linux; none without a bus).
// Observers run on the posting thread and must not block.
#include <cstdint>
#include <functional>

namespace tarvo {

class WakeNotifier {
 public:
  using Token = std::uint64_t;
  virtual ~WakeNotifier() = default;
  virtual Token addWakeObserver(std::function<void()> handler) = 0;
  // Unknown or already removed tokens are ignored.
  virtual void removeWakeObserver(Token token) = 0;
};

}  // namespace tarvo
