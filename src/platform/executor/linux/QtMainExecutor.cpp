#include "platform/executor/linux/QtMainExecutor.h"

#include <QThread>

namespace tarvo {

QtMainExecutor::QtMainExecutor() : context_(std::make_unique<QObject>()) {}

QtMainExecutor::~QtMainExecutor() = default;

void QtMainExecutor::post(std::function<void()> fn) {
  QMetaObject::invokeMethod(
      context_.get(), [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

void QtMainExecutor::run(std::function<void()> fn) {
  if (isMainThread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(
      context_.get(), [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

bool QtMainExecutor::isMainThread() const {
  return QThread::currentThread() == context_->thread();
}

}  // namespace tarvo
