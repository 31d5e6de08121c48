#pragma once
// Background work for tests: each job runs at once unless the test gives another runner; or every
// job dropped, for work that must never answer. Header-only.
#include <functional>
#include <utility>

#include "ui/state/BackgroundWork.h"

namespace tarvo::testing {

struct FakeBackgroundWork final : BackgroundWork {
  std::function<void(std::function<void()>)> runner = [](std::function<void()> job) { job(); };
  void run(std::function<void()> job) override { runner(std::move(job)); }
};

struct DroppedBackgroundWork final : BackgroundWork {
  void run(std::function<void()>) override {}
};

}  // namespace tarvo::testing
