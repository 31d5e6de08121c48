#pragma once
// Browser sign-in on Linux: the relay's start page opens in the default browser, and the run
// waits until the running instance hands over a callback URL on the application's scheme with
// host "auth" (through WaitingWebSignIns), or until it is cancelled. The browser is a window of its
// own; the sign-in screens show theirs while a run waits. GUI thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/webauth/WebAuthRunning.h"
#include "platform/webauth/linux/BrowserLauncher.h"
#include "support/MainExecutor.h"

namespace tarvo {

class BrowserWebAuth final : public WebAuthRunning {
 public:
  struct Checks {
    // The application's URL scheme, lower-cased; none when it has none.
    std::function<std::optional<std::string>()> urlScheme;
    // The relay host check of a start page (https, no user or password, the relay's host).
    std::function<bool(const std::string& startUrl)> startURLAllowed;
  };

  BrowserWebAuth(Checks checks, std::shared_ptr<BrowserLauncher> launcher, MainExecutor& main);
  // A run still waiting is dropped without calling its `done`: its owner is going away.
  ~BrowserWebAuth() override;

  // `done` is posted to the main thread; it may run after this object is gone.
  void run(const std::string& startUrl, std::function<void(WebAuthResult)> done) override;
  void cancel() override;
  // True when a run was waiting and took url as its callback.
  bool deliverCallback(const std::string& url);
  bool isWaiting() const;

 private:
  struct State;
  void finish(WebAuthResult result);

  Checks checks_;
  std::shared_ptr<BrowserLauncher> launcher_;
  MainExecutor& main_;
  std::shared_ptr<State> state_;
};

}  // namespace tarvo
