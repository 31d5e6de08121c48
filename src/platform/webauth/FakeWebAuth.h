#pragma once
// A browser sign-in for tests: records what it was asked and completes the waiting run when the
// test says so. Like the real one, a run while another waits fails at once, and `done` runs
// exactly once (here directly, on the test's thread).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/webauth/WebAuthRunning.h"

namespace tarvo {

class FakeWebAuth final : public WebAuthRunning {
 public:
  void run(const std::string& startUrl, std::function<void(WebAuthResult)> done) override {
    startURLs.push_back(startUrl);
    if (failAtStart || waiting_) {
      done(std::unexpected(WebSignInError::failed));
      return;
    }
    waiting_ = std::move(done);
  }
  void cancel() override {
    ++cancels;
    complete(std::unexpected(WebSignInError::cancelled));
  }

  void setOnRefusedReturn(std::function<void(RefusedReturn)> handler) override {
    refused_ = std::move(handler);
  }

  bool isWaiting() const { return static_cast<bool>(waiting_); }
  // A return the waiting run refuses; false when none waits.
  bool refuse(RefusedReturn cause) {
    if (!waiting_) return false;
    if (refused_) refused_(cause);
    return true;
  }
  // Ends the waiting run with `result`; false when none waits.
  bool complete(WebAuthResult result) {
    if (!waiting_) return false;
    auto done = std::move(waiting_);
    waiting_ = nullptr;
    done(std::move(result));
    return true;
  }
  bool returnURL(const std::string& url) { return complete(url); }

  std::vector<std::string> startURLs;
  int cancels = 0;
  bool failAtStart = false;  // e.g. no URL scheme, or the start page is not the relay's

 private:
  std::function<void(WebAuthResult)> waiting_;
  std::function<void(RefusedReturn)> refused_;
};

}  // namespace tarvo
