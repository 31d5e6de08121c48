#pragma once
// Browser sign-in on Linux: the relay's start page opens in the default browser, and the run
// waits until the running instance hands over a callback URL on the application's scheme with
// host "auth" (through WaitingWebSignIns), or until it is cancelled or kWaitBound has passed. The
// browser is a window of its own; the sign-in screens show theirs while a run waits. GUI thread
// only.
//
// Any local program can hand the running instance a URL, so a run takes only its own return: it
// adds a fresh random "state" item to the start page's address, the relay's pages hand it back
// unchanged in the return's query, and a return without it is refused and the run waits on. A
// refused return that no other run took is reported to the run's owner.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/webauth/WebAuthRunning.h"
#include "platform/webauth/linux/BrowserLauncher.h"
#include "support/MainExecutor.h"
#include "support/Scheduler.h"
#include "support/Url.h"

namespace tarvo {

class BrowserWebAuth final : public WebAuthRunning {
 public:
  struct Checks {
    // The application's URL scheme, lower-cased; none when it has none.
    std::function<std::optional<std::string>()> urlScheme;
    // The relay host check of a start page (https, no user or password, the relay's host).
    std::function<bool(const std::string& startUrl)> startURLAllowed;
  };

  // Long enough for a sign-in with a second factor; after it the run ends as cancelled.
  static constexpr Seconds kWaitBound{600};

  BrowserWebAuth(Checks checks, std::shared_ptr<BrowserLauncher> launcher, MainExecutor& main,
                 Scheduler& scheduler);
  // A run still waiting is dropped without calling its `done`: its owner is going away.
  ~BrowserWebAuth() override;

  // `done` is posted to the main thread; it may run after this object is gone.
  void run(const std::string& startUrl, std::function<void(WebAuthResult)> done) override;
  void cancel() override;
  void setOnRefusedReturn(std::function<void(RefusedReturn)> handler) override;
  // True when a run was waiting and took url as its callback: the application's scheme, host
  // "auth" and the run's own state.
  bool deliverCallback(const std::string& url);
  bool isWaiting() const;

 private:
  struct State;
  void finish(WebAuthResult result);
  // The application's scheme and host "auth".
  bool isReturn(const Url& url) const;
  void refuseUntaken(const std::string& url);

  Checks checks_;
  std::shared_ptr<BrowserLauncher> launcher_;
  MainExecutor& main_;
  Scheduler& scheduler_;
  std::shared_ptr<State> state_;
  std::function<void(RefusedReturn)> onRefused_;
};

}  // namespace tarvo
