#pragma once
// Wake from sleep as logind reports it: the system bus signal
// org.freedesktop.login1.Manager.PrepareForSleep(false). Without a system bus or logind no wake
// is ever reported. Build it on the GUI thread: the signal is delivered there.
#include <map>
#include <memory>
#include <mutex>

#include "platform/workspace/WakeNotifier.h"

namespace tarvo {

class LogindWakeNotifier final : public WakeNotifier {
 public:
  LogindWakeNotifier();
  ~LogindWakeNotifier() override;

  Token addWakeObserver(std::function<void()> handler) override;
  void removeWakeObserver(Token token) override;

  // Whether the subscription to logind's signal was made.
  bool isListening() const { return listening_; }
  // Runs every observer (outside the lock); what the signal handler does on PrepareForSleep(false).
  void deliverWake();

 private:
  class Listener;
  std::unique_ptr<Listener> listener_;
  bool listening_ = false;
  std::mutex mutex_;
  Token next_ = 0;
  std::map<Token, std::function<void()>> observers_;
};

}  // namespace tarvo
