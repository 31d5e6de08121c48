#pragma once
// One capture at a time in the whole process. The capture hotkey and the assistant server's capture
// tool take a hold on the shared gate before they read the screen; a second capture finding the gate
// held is refused as busy. A hold that nobody claims within 35 s times out, so a hung reader or relay
// call never blocks later presses. Whoever holds the gate claims the hold before each visible effect;
// a claim succeeds only while the hold is still current, and the first claim stops the time-out.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "support/Log.h"
#include "support/Types.h"

namespace tarvo {

class Scheduler;
class Workspace;

// Schedules a hold's time-out. The fire callable runs once after `delay` unless the returned cancel
// callable ran first. The cancel callable may be called from any thread, more than once.
class GateTimer {
 public:
  virtual ~GateTimer() = default;
  virtual std::function<void()> schedule(Seconds delay, std::function<void()> fire) = 0;
};

// Fires on the main thread through a Scheduler: the given one, or Scheduler::shared() looked up at
// each schedule (so the shared gate may be built before the composition root sets the scheduler).
class SchedulerGateTimer final : public GateTimer {
 public:
  SchedulerGateTimer() = default;
  explicit SchedulerGateTimer(Scheduler& scheduler) : scheduler_(&scheduler) {}
  std::function<void()> schedule(Seconds delay, std::function<void()> fire) override;

 private:
  Scheduler* scheduler_ = nullptr;
};

namespace detail {
struct GateCore;
}

class CaptureHold {
 public:
  // 1 for the first hold of the process (of this gate), then 2, 3, ...; never reused.
  std::uint64_t generation() const { return generation_; }
  Date acquiredAt() const { return acquiredAt_; }
  // True while the hold is current; the first true claim stops the time-out. Once a claim has
  // failed, no later claim of this hold succeeds.
  bool claim();
  // Compares only; the time-out can still fire afterwards.
  bool isCurrent() const;

  CaptureHold(std::uint64_t generation, Date acquiredAt, std::weak_ptr<detail::GateCore> gate)
      : generation_(generation), acquiredAt_(acquiredAt), gate_(std::move(gate)) {}
  CaptureHold(const CaptureHold&) = delete;
  CaptureHold& operator=(const CaptureHold&) = delete;

 private:
  friend class CaptureGate;
  const std::uint64_t generation_;
  const Date acquiredAt_;
  const std::weak_ptr<detail::GateCore> gate_;
  std::mutex lock_;  // guards cancelTimer_ and released_
  std::function<void()> cancelTimer_;
  bool released_ = false;
};

class CaptureGate {
 public:
  // How a worker thread is started for an exclusive run; production: a detached std::thread.
  using Spawn = std::function<void(std::function<void()>)>;
  // Called on the main thread with the seconds elapsed since the hold was acquired.
  using OnTimeout = std::function<void(double elapsedSeconds)>;

  template <class T>
  class Exclusive {
   public:
    enum class Kind { finished, busy, timedOut };
    static Exclusive finished(T value) { return Exclusive(Kind::finished, std::move(value)); }
    static Exclusive busy() { return Exclusive(Kind::busy, std::nullopt); }
    static Exclusive timedOut() { return Exclusive(Kind::timedOut, std::nullopt); }
    Kind kind() const { return kind_; }
    bool isFinished() const { return kind_ == Kind::finished; }
    // Only for `finished`.
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }

   private:
    Exclusive(Kind kind, std::optional<T> value) : kind_(kind), value_(std::move(value)) {}
    Kind kind_;
    std::optional<T> value_;
  };

  static constexpr double kHoldTimeoutSeconds = 35.0;

  CaptureGate(std::shared_ptr<GateTimer> timer, std::function<Date()> now,
              Seconds holdTimeout = Seconds(kHoldTimeoutSeconds), Spawn spawn = {});
  ~CaptureGate();
  CaptureGate(const CaptureGate&) = delete;
  CaptureGate& operator=(const CaptureGate&) = delete;

  // The process's gate: 35 s, a SchedulerGateTimer, the system clock. Built on first use, never freed.
  static CaptureGate& shared();

  Seconds holdTimeout() const { return holdTimeout_; }

  // A new current hold, or none when the gate is held (busy; nothing scheduled).
  std::shared_ptr<CaptureHold> acquire(OnTimeout onTimeout);
  // True when this call ended the hold; the pending time-out is cancelled. Safe from any thread.
  bool release(CaptureHold& hold);
  bool release(const std::shared_ptr<CaptureHold>& hold) { return hold && release(*hold); }
  // The hold now admitted, if any (diagnostics and tests).
  std::shared_ptr<CaptureHold> currentHold() const;

  // The hotkey path: runs `body` on the calling thread (a worker; the body hops to the main thread
  // itself for its effects), then releases the hold on the main thread (MainExecutor::shared()),
  // exactly once.
  void runThenRelease(const std::shared_ptr<CaptureHold>& hold,
                      const std::function<void(const std::shared_ptr<CaptureHold>&)>& body);

  // The hotkey path's time-out handler: appends the "error:timeout" timings row naming the application
  // frontmost now, then flashes the warning.
  static void recordTimeout(const std::function<Date()>& clock, const std::function<std::string()>& name,
                            const std::function<void()>& warningFlash, double elapsedSeconds);

  // The assistant path. Busy: returns at once and `operation` never starts. Otherwise the operation
  // runs on a worker thread while the caller blocks; when it ends with the hold still current, the
  // hold is claimed, `onFinished` runs (on that worker), the hold is released and the caller gets
  // `finished`. When the time-out fires first the caller gets `timedOut` at once; the late result is
  // dropped and `onFinished` never runs. Call it from a worker thread, never the main thread (the
  // time-out fires there). `operation` should not throw; if it does, the run ends as timed out.
  template <class T>
  Exclusive<T> runExclusive(std::function<T()> operation, std::function<void(const T&)> onFinished);

 private:
  friend class CaptureHold;
  template <class T>
  class ExclusiveOutcome;
  static void fire(const std::shared_ptr<detail::GateCore>& core, const std::shared_ptr<CaptureHold>& hold,
                   const OnTimeout& onTimeout);
  static bool releaseHold(CaptureHold& hold);
  static bool claimHold(CaptureHold& hold);

  std::shared_ptr<GateTimer> timer_;
  std::function<Date()> now_;
  Seconds holdTimeout_;
  Spawn spawn_;
  std::shared_ptr<detail::GateCore> core_;
};

// The localized name of the frontmost application, "unknown" when there is none or it has no name.
std::string frontmostAppName();
std::string frontmostAppName(Workspace& workspace);

// ---- implementation of the exclusive run ----

template <class T>
class CaptureGate::ExclusiveOutcome {
 public:
  // The first value wins; later ones are ignored.
  void settle(Exclusive<T> value) {
    {
      std::lock_guard lock(lock_);
      if (value_) return;
      value_.emplace(std::move(value));
    }
    cv_.notify_all();
  }
  // Waits up to `bound`; none when nothing was settled by then.
  std::optional<Exclusive<T>> wait(Seconds bound) {
    std::unique_lock lock(lock_);
    cv_.wait_for(lock, bound, [&] { return value_.has_value(); });
    return value_;
  }
  std::optional<Exclusive<T>> waitForever() {
    std::unique_lock lock(lock_);
    cv_.wait(lock, [&] { return value_.has_value(); });
    return value_;
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  std::optional<Exclusive<T>> value_;
};

template <class T>
CaptureGate::Exclusive<T> CaptureGate::runExclusive(std::function<T()> operation,
                                                    std::function<void(const T&)> onFinished) {
  auto outcome = std::make_shared<ExclusiveOutcome<T>>();
  std::shared_ptr<CaptureHold> hold =
      acquire([outcome](double) { outcome->settle(Exclusive<T>::timedOut()); });
  if (!hold) return Exclusive<T>::busy();

  spawn_([outcome, hold, operation = std::move(operation), onFinished = std::move(onFinished)] {
    std::optional<T> result;
    try {
      result.emplace(operation());
    } catch (...) {
      TARVO_LOG(capture, "exclusive capture operation threw ", log::currentExceptionType());
      if (releaseHold(*hold)) outcome->settle(Exclusive<T>::timedOut());
      return;
    }
    if (!claimHold(*hold)) return;  // timed out meanwhile: the outcome is settled already
    if (onFinished) onFinished(*result);
    releaseHold(*hold);
    outcome->settle(Exclusive<T>::finished(std::move(*result)));
  });

  // The time-out fires on the main thread; should that thread be stuck, the caller still returns
  // shortly after the time-out and the hold is dropped so a late result has no effect.
  if (auto value = outcome->wait(holdTimeout_ + Seconds(10))) return std::move(*value);
  if (releaseHold(*hold)) outcome->settle(Exclusive<T>::timedOut());
  return std::move(*outcome->waitForever());
}

}  // namespace tarvo
