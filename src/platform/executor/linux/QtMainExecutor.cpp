#include "platform/executor/linux/QtMainExecutor.h"

#include <QThread>

#include <condition_variable>
#include <mutex>

namespace tarvo {

struct QtMainExecutor::Gate {
  std::mutex lock;
  std::condition_variable ran;
  bool closed = false;

  bool isClosed() {
    std::lock_guard guard(lock);
    return closed;
  }
};

QtMainExecutor::QtMainExecutor() : context_(std::make_unique<QObject>()), gate_(std::make_shared<Gate>()) {}

QtMainExecutor::~QtMainExecutor() = default;

void QtMainExecutor::post(std::function<void()> fn) {
  if (gate_->isClosed()) return;
  QMetaObject::invokeMethod(
      context_.get(),
      [gate = gate_, fn = std::move(fn)] {
        if (!gate->isClosed()) fn();
      },
      Qt::QueuedConnection);
}

void QtMainExecutor::run(std::function<void()> fn) {
  if (isMainThread()) {
    fn();
    return;
  }
  // Only locals from here on: a parked worker may outlive this object.
  const std::shared_ptr<Gate> gate = gate_;
  auto done = std::make_shared<bool>(false);  // guarded by gate->lock
  if (!gate->isClosed()) {
    // fn lives on this worker's stack; the GUI thread touches it only while this worker waits.
    QMetaObject::invokeMethod(
        context_.get(),
        [gate, done, &fn] {
          if (gate->isClosed()) return;
          fn();
          {
            std::lock_guard guard(gate->lock);
            *done = true;
          }
          gate->ran.notify_all();
        },
        Qt::QueuedConnection);
  }
  std::unique_lock lock(gate->lock);
  gate->ran.wait(lock, [&] { return *done; });
}

bool QtMainExecutor::isMainThread() const {
  return QThread::currentThread() == context_->thread();
}

void QtMainExecutor::close() {
  std::lock_guard guard(gate_->lock);
  gate_->closed = true;
}

}  // namespace tarvo
