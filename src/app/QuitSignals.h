#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, a terminal closing) as one call on the GUI thread. The
// handler only writes a byte to a pipe; a socket notifier on the pipe's other end makes the call
// in the event loop. A signal the process was started with ignored (nohup, a background job)
// stays ignored.
#include <QObject>

#include <functional>
#include <vector>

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
  int readFD_ = -1;
  int writeFD_ = -1;
  std::vector<int> handled_;
};

}  // namespace tarvo
