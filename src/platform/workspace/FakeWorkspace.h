/*
 * Stands in for the desktop in tests with two values the test sets. One mutex guards the values
 * and the counters, so a query on another thread sees a whole value and is counted exactly.
 * Looking up an application by pid goes through runningApplications in the base class and so
 * counts as a running query, except for a pid of 0 or less, which returns before asking.
 */
#pragma once
// A workspace for tests: answers what the test set and counts how often it was asked.
#include <mutex>
#include <optional>
#include <vector>

#include "platform/workspace/Workspace.h"

namespace tarvo {

class FakeWorkspace final : public Workspace {
 public:
  std::optional<RunningApplication> frontmostApplication() override {
    std::lock_guard lock(mutex_);
    ++frontmostQueries_;
    return frontmost_;
  }
  std::vector<RunningApplication> runningApplications() override {
    std::lock_guard lock(mutex_);
    ++runningQueries_;
    return running_;
  }

  void setFrontmost(std::optional<RunningApplication> app) {
    std::lock_guard lock(mutex_);
    frontmost_ = std::move(app);
  }
  void setRunning(std::vector<RunningApplication> apps) {
    std::lock_guard lock(mutex_);
    running_ = std::move(apps);
  }
  int frontmostQueries() const {
    std::lock_guard lock(mutex_);
    return frontmostQueries_;
  }
  int runningQueries() const {
    std::lock_guard lock(mutex_);
    return runningQueries_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<RunningApplication> frontmost_;
  std::vector<RunningApplication> running_;
  int frontmostQueries_ = 0;
  int runningQueries_ = 0;
};

}  // namespace tarvo
