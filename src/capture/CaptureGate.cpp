/*
 * Admits one capture at a time by keeping the current hold in a single slot and checking claims,
 * time-outs and releases against it by generation number. The slot sits in a GateCore that holds
 * and timer callbacks reach through weak pointers, so both go inert once the gate is destroyed. A
 * hold leaves the slot through fire, if still unclaimed, or through releaseHold, and the core lock
 * decides which comes first. The core lock and a hold's own lock are never nested, and time-out
 * and cancel callables run with neither held.
 */
#include "capture/CaptureGate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

#include "core/TimingRow.h"
#include "platform/workspace/Workspace.h"
#include "support/Clock.h"
#include "support/Log.h"
#include "support/MainExecutor.h"
#include "support/Scheduler.h"

namespace tarvo {

namespace detail {
struct GateCore {
  explicit GateCore(std::function<Date()> clock) : now(std::move(clock)) {}
  // acquire calls this with the lock held and fire calls it without, so the clock must not call
  // back into the gate.
  const std::function<Date()> now;
  std::mutex lock;  // guards current, currentClaimed, nextGeneration
  std::shared_ptr<CaptureHold> current;
  bool currentClaimed = false;
  std::uint64_t nextGeneration = 0;
};
}  // namespace detail

namespace {

void spawnDetached(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
  } catch (...) {
    // No thread to be had: run here rather than leave the caller waiting for the time-out.
    TARVO_LOG(capture, "no thread for the capture (", log::currentExceptionType(), "); running it here");
    work();
  }
}

// Call with core.lock held. Numbers are unique within one gate only, so the hold must belong to
// this core: two gates each have a hold 1.
bool isCurrentLocked(const detail::GateCore& core, const CaptureHold& hold) {
  return core.current && core.current->generation() == hold.generation();
}

}  // namespace

// ---- GateTimer on the main-thread scheduler ----

std::function<void()> SchedulerGateTimer::schedule(Seconds delay, std::function<void()> fire) {
  Scheduler& scheduler = scheduler_ ? *scheduler_ : Scheduler::shared();
  // The flag makes a cancel from any thread final at once; the timer itself is cancelled on the main
  // thread, where the scheduler's timers live.
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<TimerHandle> handle =
      scheduler.schedule(std::max(delay, Seconds(0)), [cancelled, fire = std::move(fire)] {
        // Firing and cancelling both flip the flag, and whichever finds it false wins, so fire
        // runs at most once and not after a cancel.
        if (!cancelled->exchange(true)) fire();
      });
  return [cancelled, handle] {
    if (cancelled->exchange(true) || !handle) return;
    MainExecutor& main = MainExecutor::shared();
    if (main.isMainThread()) {
      handle->cancel();
    } else {
      main.post([handle] { handle->cancel(); });
    }
  };
}

// ---- CaptureHold ----

bool CaptureHold::claim() {
  return CaptureGate::claimHold(*this);
}

bool CaptureHold::isCurrent() const {
  std::shared_ptr<detail::GateCore> core = gate_.lock();
  if (!core) return false;
  std::lock_guard lock(core->lock);
  return isCurrentLocked(*core, *this);
}

// ---- CaptureGate ----

CaptureGate::CaptureGate(std::shared_ptr<GateTimer> timer, std::function<Date()> now, Seconds holdTimeout,
                         Spawn spawn)
    : timer_(std::move(timer)),
      holdTimeout_(holdTimeout),
      spawn_(spawn ? std::move(spawn) : Spawn(spawnDetached)),
      core_(std::make_shared<detail::GateCore>(std::move(now))) {}

CaptureGate::~CaptureGate() = default;

CaptureGate& CaptureGate::shared() {
  static CaptureGate* gate =
      new CaptureGate(std::make_shared<SchedulerGateTimer>(), [] { return Clock::system().now(); });
  return *gate;
}

std::shared_ptr<CaptureHold> CaptureGate::acquire(OnTimeout onTimeout) {
  std::shared_ptr<CaptureHold> hold;
  {
    std::lock_guard lock(core_->lock);
    if (core_->current) return nullptr;
    // Wrapping to 0 would reuse numbers, and a stale hold could then pass for the current one.
    if (core_->nextGeneration == std::numeric_limits<std::uint64_t>::max()) std::abort();
    ++core_->nextGeneration;
    Date acquiredAt = core_->now();
    hold = std::make_shared<CaptureHold>(core_->nextGeneration, acquiredAt, core_);
    core_->current = hold;
    // A claim left over from the previous hold would keep this one from ever timing out.
    core_->currentClaimed = false;
  }

  std::weak_ptr<detail::GateCore> weakCore = core_;
  std::weak_ptr<CaptureHold> weakHold = hold;
  // Scheduled after the core lock is dropped, because the hold may be released before schedule
  // returns and that takes the same lock.
  std::function<void()> cancel =
      timer_->schedule(holdTimeout_, [weakCore, weakHold, onTimeout = std::move(onTimeout)] {
        std::shared_ptr<detail::GateCore> core = weakCore.lock();
        std::shared_ptr<CaptureHold> firing = weakHold.lock();
        if (core && firing) fire(core, firing, onTimeout);
      });

  // A release may have slipped in between the schedule and here; then cancel at once instead of
  // leaving the timer to fire into nothing.
  bool releasedAlready;
  {
    // releaseHold sets released_ under this same lock, so either it finds the cancel callable
    // stored or this code sees the flag.
    std::lock_guard lock(hold->lock_);
    releasedAlready = hold->released_;
    if (!releasedAlready) hold->cancelTimer_ = cancel;
  }
  if (releasedAlready && cancel) cancel();
  return hold;
}

void CaptureGate::fire(const std::shared_ptr<detail::GateCore>& core,
                       const std::shared_ptr<CaptureHold>& hold, const OnTimeout& onTimeout) {
  {
    std::lock_guard lock(core->lock);
    // A claimed or already replaced hold is left alone. Clearing the slot before the callback
    // makes later claims fail and lets onTimeout acquire anew.
    if (!isCurrentLocked(*core, *hold) || core->currentClaimed) return;
    core->current.reset();
  }
  double elapsed = std::chrono::duration<double>(core->now() - hold->acquiredAt()).count();
  if (onTimeout) onTimeout(elapsed);
}

bool CaptureGate::claimHold(CaptureHold& hold) {
  std::shared_ptr<detail::GateCore> core = hold.gate_.lock();
  if (!core) return false;
  std::lock_guard lock(core->lock);
  if (!isCurrentLocked(*core, hold)) return false;
  // fire checks this flag under the same lock: a claim at 34 s makes the firing at 35 s a no-op,
  // while a firing that got in first makes the claim fail.
  core->currentClaimed = true;
  return true;
}

bool CaptureGate::releaseHold(CaptureHold& hold) {
  std::shared_ptr<detail::GateCore> core = hold.gate_.lock();
  if (!core) return false;
  std::shared_ptr<CaptureHold> ended;  // dropped after the lock
  {
    std::lock_guard lock(core->lock);
    if (!isCurrentLocked(*core, hold)) return false;
    ended = std::move(core->current);
    core->current.reset();
  }
  std::function<void()> cancel;
  {
    std::lock_guard lock(hold.lock_);
    hold.released_ = true;
    cancel = std::move(hold.cancelTimer_);
    hold.cancelTimer_ = nullptr;
  }
  if (cancel) cancel();
  return true;
}

bool CaptureGate::release(CaptureHold& hold) {
  // Another gate's hold is refused here; releaseHold alone would end it in its own gate.
  if (hold.gate_.lock() != core_) return false;
  return releaseHold(hold);
}

std::shared_ptr<CaptureHold> CaptureGate::currentHold() const {
  std::lock_guard lock(core_->lock);
  return core_->current;
}

void CaptureGate::runThenRelease(const std::shared_ptr<CaptureHold>& hold,
                                 const std::function<void(const std::shared_ptr<CaptureHold>&)>& body) {
  if (!hold) return;
  try {
    if (body) body(hold);
  } catch (...) {
    // The hold must end whatever the body did.
    TARVO_LOG(capture, "capture body threw ", log::currentExceptionType(), "; releasing its hold");
  }
  // The lambda borrows hold, so this relies on run returning after the lambda has run. A hold that
  // timed out meanwhile makes release return false, which is ignored.
  MainExecutor::shared().run([this, &hold] { release(*hold); });
}

void CaptureGate::recordTimeout(const std::function<Date()>& clock, const std::function<std::string()>& name,
                                const std::function<void()>& warningFlash, double elapsedSeconds) {
  TimingRow row;
  row.ts = clock();
  row.app = name();
  double ms = elapsedSeconds * 1000.0;
  constexpr double kMax = 9.0e18;  // inside the signed 64-bit range
  // Converting a NaN or out-of-range double to an integer is undefined, hence the test and the
  // clamp. The fraction is cut: 35.0009 s is 35000.9 ms and becomes 35000.
  row.totalMs = std::isnan(ms) ? 0 : static_cast<std::int64_t>(std::clamp(ms, -kMax, kMax));
  row.status = "error:timeout";
  TimingRow::appendToTimingsFile(row);
  if (warningFlash) warningFlash();
}

std::string frontmostAppName(Workspace& workspace) {
  std::optional<RunningApplication> app = workspace.frontmostApplication();
  if (!app || app->localizedName.empty()) return "unknown";
  return app->localizedName;
}

std::string frontmostAppName() {
  return frontmostAppName(Workspace::shared());
}

}  // namespace tarvo
