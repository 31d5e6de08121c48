#pragma once
// A browser sign-in that keeps each run's completion until the test (or nobody, in a screenshot)
// answers it; cancelling answers "cancelled" as the real runner does. Header-only.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/webauth/WebAuthRunning.h"

namespace tarvo::testing {

class HeldWebSignIn final : public WebAuthRunning {
 public:
  void run(const std::string& startUrl, std::function<void(WebAuthResult)> done) override {
    starts.push_back(startUrl);
    pending = std::move(done);
  }
  void cancel() override {
    if (auto done = std::exchange(pending, nullptr)) done(std::unexpected(WebSignInError::cancelled));
  }
  void setOnRefusedReturn(std::function<void(RefusedReturn)> handler) override {
    refused = std::move(handler);
  }
  void finish(WebAuthResult result) { std::exchange(pending, nullptr)(std::move(result)); }
  // A return the waiting run refuses, as the real runner reports it.
  void refuse(RefusedReturn cause) {
    if (pending && refused) refused(cause);
  }

  std::vector<std::string> starts;
  std::function<void(WebAuthResult)> pending;
  std::function<void(RefusedReturn)> refused;
};

}  // namespace tarvo::testing
