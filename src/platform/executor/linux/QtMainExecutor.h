#pragma once
// The GUI thread's Qt event loop as the MainExecutor. Construct it on the GUI thread once the
// QCoreApplication exists; work posted after it is destroyed is dropped.
#include <QObject>

#include <memory>

#include "support/MainExecutor.h"

namespace tarvo {

class QtMainExecutor final : public MainExecutor {
 public:
  QtMainExecutor();
  ~QtMainExecutor() override;
  void post(std::function<void()> fn) override;
  // From a worker this blocks until the GUI thread ran fn, so the event loop must be running.
  void run(std::function<void()> fn) override;
  bool isMainThread() const override;

  // Lives on the GUI thread; queued work and timers hang off it.
  QObject* context() const { return context_.get(); }

 private:
  std::unique_ptr<QObject> context_;
};

}  // namespace tarvo
