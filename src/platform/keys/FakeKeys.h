/*
 * Stands in for the key poster and the fetch counter: public fields set the answers, and log
 * records the poster's calls in order.
 */
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/keys/Keys.h"

namespace tarvo::keys {

class FakeKeyPoster final : public KeyPoster {
 public:
  bool canPostEvents() override {
    log.push_back("canPostEvents");
    return access;
  }
  // The call is logged before onPost runs and outcome is read after it, so the callback can still
  // change the result.
  PostOutcome postPaste(Seconds) override {
    log.push_back("postPaste");
    if (onPost) onPost();
    return outcome;
  }

  bool access = true;
  PostOutcome outcome = PostOutcome::posted;
  std::function<void()> onPost;  // e.g. a fake paste target fetching the clipboard
  std::vector<std::string> log;
};

class FakeClipboardFetchCounter final : public ClipboardFetchCounter {
 public:
  std::uint64_t fetches() const override { return count; }
  std::uint64_t count = 0;
};

}  // namespace tarvo::keys
