#pragma once
// Wall clock and monotonic clock behind one interface, so time-dependent rules are tested
// with a ManualClock.
#include <chrono>
#include <mutex>

#include "support/Types.h"

namespace tarvo {

class Clock {
 public:
  using Monotonic = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual Date now() const = 0;
  virtual Monotonic monotonic() const = 0;
  static Clock& system();
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(Date start = Date{} + std::chrono::hours(24 * 365 * 56));
  Date now() const override;
  Monotonic monotonic() const override;
  void advance(Seconds by);  // moves both clocks
  void setNow(Date date);    // wall clock only (it may go backwards)

 private:
  mutable std::mutex mutex_;
  Date now_;
  Monotonic mono_;
};

}  // namespace tarvo
