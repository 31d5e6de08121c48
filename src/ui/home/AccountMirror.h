#pragma once
// The account as the windows and the status menu show it, loaded off the GUI thread: the session
// item is read on a worker (a hung Secret Service holds that worker, never the GUI thread) and
// the state is published on the GUI thread. The composition root keeps one for the status menu;
// the home page keeps one of its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/state/AccountState.h"

namespace tarvo {

class MainExecutor;

// Every field is used on the GUI thread only. A load still running when the mirror goes away
// publishes nothing.
class AccountMirror {
 public:
  using Load = std::function<SessionLoad()>;
  // Runs `work` off the GUI thread.
  using RunOffMain = std::function<void(std::function<void()> work)>;

  // `main`: the GUI thread, where loads land; it outlives the mirror.
  AccountMirror(Load load, std::function<bool()> refusedPending, MainExecutor& main, RunOffMain runOffMain);
  ~AccountMirror();
  AccountMirror(const AccountMirror&) = delete;
  AccountMirror& operator=(const AccountMirror&) = delete;

  std::optional<AccountState> state;
  std::int64_t generation = 0;

  // Loads once more and then calls `completion` on the GUI thread. While a load runs, calls are
  // queued and served together by one more load.
  void refresh(std::function<void()> completion);
  bool inFlight() const { return inFlight_; }

 private:
  void landed(std::int64_t started, bool refused, const SessionLoad& result,
              const std::function<void()>& completion);

  Load load_;
  std::function<bool()> refusedPending_;
  MainExecutor& main_;
  RunOffMain runOffMain_;
  bool inFlight_ = false;
  std::vector<std::function<void()>> queued_;
  std::shared_ptr<AccountMirror*> self_;  // loads hold this weakly
};

}  // namespace tarvo
