#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, a terminal closing) as one call on the GUI thread. The
// handler only writes a byte to a pipe; a socket notifier on the pipe's other end makes the call
// in the event loop. A signal the process was started with ignored (nohup, a background job)
// stays ignored.
#include <QObject>

#include <functional>
#include <vector>

#include "support/Fd.h"

namespace tarvo {

class QuitSignals final : public QObject {
 public:
  // GUI thread, at most one at a time, once the QCoreApplication exists.
  explicit QuitSignals(std::function<void()> onSignal);
  ~QuitSignals() override;  // the signals' default actions again
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  std::function<void()> onSignal_;
  fd::UniqueFd readFD_;
  fd::UniqueFd writeFD_;
  std::vector<int> handled_;
};

}  // namespace tarvo
