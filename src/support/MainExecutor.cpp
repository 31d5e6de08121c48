#include "support/MainExecutor.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tarvo {
namespace {

std::atomic<MainExecutor*> gShared{nullptr};

}  // namespace

MainExecutor& MainExecutor::shared() {
  MainExecutor* executor = gShared.load(std::memory_order_acquire);
  if (executor == nullptr) {
    // A missing composition step; running work on an arbitrary thread instead would hide it.
    std::fputs("MainExecutor::shared() used before MainExecutor::setShared()\n", stderr);
    std::abort();
  }
  return *executor;
}

void MainExecutor::setShared(MainExecutor* executor) {
  gShared.store(executor, std::memory_order_release);
}

}  // namespace tarvo
