#pragma once
// Browser sign-in (Google, Apple): the relay's start page opens in the user's default browser, and
// the sign-in completes when the first callback URL on the application's scheme with host "auth"
// comes back to the running instance.
#include <expected>
#include <functional>
#include <string>

namespace tarvo {

// Failure of a browser sign-in: the user closed it (or the wait was cancelled), or anything else.
enum class WebSignInError { cancelled, failed };

// The callback URL as it arrived, or why there is none.
using WebAuthResult = std::expected<std::string, WebSignInError>;

// Why a waiting run refused a sign-in return (the application's scheme, host "auth") that no
// other run took: it carried no state, or a state that is not the run's.
enum class RefusedReturn { noState, otherState };

class WebAuthRunning {
 public:
  virtual ~WebAuthRunning() = default;
  // Starts a browser sign-in at startUrl. `done` runs exactly once, on the main thread, with the
  // callback URL or the failure; a run while another is waiting fails at once and leaves it alone.
  virtual void run(const std::string& startUrl, std::function<void(WebAuthResult)> done) = 0;
  // Ends the waiting run with `cancelled`; nothing when none waits.
  virtual void cancel() = 0;
  // Called on the main thread each time the waiting run refuses a return; the run waits on.
  virtual void setOnRefusedReturn(std::function<void(RefusedReturn)> handler) = 0;
};

}  // namespace tarvo
