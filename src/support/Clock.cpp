/*
 * Provides the system clock and a manually driven one; the manual clock guards both its times with
 * one mutex, so threads may read while a test advances it.
 */
#include "support/Clock.h"

namespace tarvo {
namespace {

class SystemClock final : public Clock {
 public:
  Date now() const override { return std::chrono::system_clock::now(); }
  Monotonic monotonic() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

ManualClock::ManualClock(Date start) : now_(start), mono_(Monotonic{} + std::chrono::hours(1)) {}

Date ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

Clock::Monotonic ManualClock::monotonic() const {
  std::lock_guard lock(mutex_);
  return mono_;
}

// Both times move under one lock; the explicit casts turn fractional Seconds into each clock's own
// ticks.
void ManualClock::advance(Seconds by) {
  std::lock_guard lock(mutex_);
  now_ += std::chrono::duration_cast<Date::duration>(by);
  mono_ += std::chrono::duration_cast<Monotonic::duration>(by);
}

void ManualClock::setNow(Date date) {
  std::lock_guard lock(mutex_);
  now_ = date;
}

}  // namespace tarvo
