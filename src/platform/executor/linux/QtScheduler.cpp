/*
 * Runs callbacks after a delay through single-shot QTimers on the executor's thread. A call from
 * another thread posts the timer's creation there, while the caller gets its handle at once. The
 * handle's atomic flag decides between firing and cancelling.
 */
#include "platform/executor/linux/QtScheduler.h"

#include <QPointer>
#include <QTimer>

#include <atomic>
#include <climits>
#include <cmath>
#include <mutex>

namespace tarvo {
namespace {

class QtTimerHandle final : public TimerHandle {
 public:
  QtTimerHandle(QObject* context, std::function<void()> fn) : context_(context), fn_(std::move(fn)) {}

  void cancel() override {
    // Whichever of cancel and fire sets the flag first wins, so fn runs at most once and a
    // repeated cancel does nothing.
    if (done_.exchange(true)) return;
    QPointer<QTimer> timer;
    {
      std::lock_guard lock(mutex_);
      timer = timer_;
      fn_ = nullptr;
    }
    // The timer belongs to the GUI thread; stop it there.
    if (context_) {
      QMetaObject::invokeMethod(
          context_.data(),
          [timer] {
            if (timer) timer->deleteLater();
          },
          Qt::QueuedConnection);
    }
  }

  // On the GUI thread.
  void start(int ms, const std::shared_ptr<QtTimerHandle>& self) {
    // A cancel may come before a posted start, when there is no timer to delete yet; the flag then
    // stops one from being created.
    if (done_.load() || !context_) return;
    auto* timer = new QTimer(context_.data());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // Capturing self keeps the handle alive until the timer goes, so dropping the returned handle
    // does not cancel the callback.
    QObject::connect(timer, &QTimer::timeout, timer, [self, timer] {
      timer->deleteLater();
      self->fire();
    });
    {
      std::lock_guard lock(mutex_);
      timer_ = timer;
    }
    timer->start(ms);
  }

 private:
  void fire() {
    if (done_.exchange(true)) return;
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      fn = std::move(fn_);
    }
    if (fn) fn();
  }

  QPointer<QObject> context_;
  std::mutex mutex_;
  std::function<void()> fn_;
  QPointer<QTimer> timer_;
  std::atomic<bool> done_{false};
};

int toMilliseconds(Seconds delay) {
  // Rounds up so a timer is not set shorter than asked: 0.0012 s becomes 2 ms.
  double ms = std::ceil(delay.count() * 1000.0);
  if (!(ms > 0)) return 0;  // also NaN
  if (ms >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(ms);
}

}  // namespace

std::shared_ptr<TimerHandle> QtScheduler::schedule(Seconds delay, std::function<void()> fn) {
  auto handle = std::make_shared<QtTimerHandle>(executor_.context(), std::move(fn));
  int ms = toMilliseconds(delay);
  if (executor_.isMainThread()) {
    handle->start(ms, handle);
  } else {
    executor_.post([handle, ms] { handle->start(ms, handle); });
  }
  return handle;
}

}  // namespace tarvo
