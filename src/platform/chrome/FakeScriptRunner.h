#pragma once
// A script runner for tests: answers what the test set, records every script it was given, and
// can hold a run until the test lets it go (to lose a race without waiting on a clock).
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/chrome/ScriptRunner.h"

namespace tarvo::chrome {

class FakeScriptRunner final : public ScriptRunner {
 public:
  using ScriptRunner::run;
  ScriptResult run(std::string_view source, Seconds bound, std::optional<int> frontWindowOwner) override {
    std::unique_lock lock(mutex_);
    sources_.emplace_back(source);
    bounds_.push_back(bound);
    owners_.push_back(frontWindowOwner);
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    ScriptResult result = result_;
    ++finished_;
    changed_.notify_all();
    return result;
  }

  void answer(ScriptResult result) {
    std::lock_guard lock(mutex_);
    result_ = std::move(result);
  }
  void reply(std::vector<std::optional<std::string>> items) { answer(ScriptReply(std::move(items))); }
  void fail(std::optional<std::int64_t> number, std::optional<std::string> message) {
    answer(ScriptError{number, std::move(message)});
  }
  // Runs started from now on wait in run() until release().
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Blocks until `count` runs have returned (so no worker thread outlives the test).
  void waitFinished(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_ >= count; });
  }
  std::vector<std::string> sources() const {
    std::lock_guard lock(mutex_);
    return sources_;
  }
  std::vector<Seconds> bounds() const {
    std::lock_guard lock(mutex_);
    return bounds_;
  }
  std::vector<std::optional<int>> frontWindowOwners() const {
    std::lock_guard lock(mutex_);
    return owners_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  ScriptResult result_ = ScriptError{-600, "Chrome isn't running"};
  std::vector<std::string> sources_;
  std::vector<Seconds> bounds_;
  std::vector<std::optional<int>> owners_;
  bool held_ = false;
  int finished_ = 0;
};

}  // namespace tarvo::chrome
