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
  // Once closed, a worker's run never returns and fn never runs.
  void run(std::function<void()> fn) override;
  bool isMainThread() const override;

  // GUI thread, when the event loop has ended for good: work from other threads no longer reaches
  // the GUI thread. Posts are dropped, and a worker that hops over with run (now or later) stays
  // parked in it, so it cannot go on with what is being torn down. Work of the GUI thread itself
  // still runs directly.
  void close();

  // Lives on the GUI thread; queued work and timers hang off it.
  QObject* context() const { return context_.get(); }

  struct Gate;

 private:
  std::unique_ptr<QObject> context_;
  std::shared_ptr<Gate> gate_;
};

}  // namespace tarvo
