#pragma once
// Accessibility trust as the windows' polls read it (every 0.5 s on the set-up window, every 2 s on
// Home and Settings). The check is a D-Bus round trip bounded at a second; made on the GUI thread, a
// hung accessibility bus would freeze the window at every poll. So a read gives the last answer at
// once and starts one check off the GUI thread; only the very first read waits for its answer.
#include <atomic>
#include <functional>
#include <memory>

namespace tarvo {

namespace ax {
class Accessibility;
}

class TrustProbe {
 public:
  using RunOffMain = std::function<void(std::function<void()> work)>;

  // `runOffMain` empty: a detached thread.
  explicit TrustProbe(std::function<bool()> check, RunOffMain runOffMain = {});

  // The one probe of the running application's accessibility backend.
  static TrustProbe& shared(std::shared_ptr<ax::Accessibility> accessibility);

  bool trusted();

 private:
  struct State {
    std::function<bool()> check;
    std::atomic<bool> known{false};
    std::atomic<bool> value{false};
    std::atomic<bool> checking{false};
  };
  std::shared_ptr<State> state_;
  RunOffMain runOffMain_;
};

}  // namespace tarvo
