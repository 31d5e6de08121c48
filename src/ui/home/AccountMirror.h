#pragma once
// The account as the windows and the status menu show it, loaded off the GUI thread: the session
// item is read on a worker (a hung Secret Service holds that worker, never the GUI thread) and
// the state is published on the GUI thread. One shared instance serves the status menu; the home
// page keeps one of its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/state/AccountState.h"

namespace tarvo {

// Every field is used on the GUI thread only. A load still running when the mirror goes away
// publishes nothing.
class AccountMirror {
 public:
  using Load = std::function<SessionLoad()>;
  // Runs `work` off the GUI thread; production: a detached thread.
  using RunOffMain = std::function<void(std::function<void()> work)>;

  AccountMirror(Load load, std::function<bool()> refusedPending, RunOffMain runOffMain = {});
  ~AccountMirror();
  AccountMirror(const AccountMirror&) = delete;
  AccountMirror& operator=(const AccountMirror&) = delete;

  // The status menu's: the stored session and the relay's sign-out notice.
  static AccountMirror& shared();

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
  RunOffMain runOffMain_;
  bool inFlight_ = false;
  std::vector<std::function<void()>> queued_;
  std::shared_ptr<AccountMirror*> self_;  // loads hold this weakly
};

}  // namespace tarvo
