/*
 * Turns termination signals into a callback in the event loop through a pipe. The signal handler
 * finds the write end in a process-wide atomic, so a second live instance would take over the
 * first one's wake-ups. The pipe and notifier are set up before any handler is installed.
 */
#include "app/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace tarvo {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> gWakeFD{-1};

void wake(int) {
  // write() may change errno, which the interrupted code could be about to read.
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up; nothing else is safe to do here.
  [[maybe_unused]] const ssize_t written = ::write(gWakeFD.load(std::memory_order_relaxed), &byte, 1);
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
  int fds[2];
  // Without a pipe the signals keep their current actions and the callback never runs.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readFD_.reset(fds[0]);
  writeFD_.reset(fds[1]);
  gWakeFD.store(writeFD_.get());
  auto* notifier = new QSocketNotifier(readFD_.get(), QSocketNotifier::Read, this);
  QObject::connect(notifier, &QSocketNotifier::activated, this, [this] {
    char drained[64];
    // Signals that arrive close together leave several bytes; emptying the pipe merges them into
    // one callback.
    while (::read(readFD_.get(), drained, sizeof drained) > 0) {
    }
    if (onSignal_) onSignal_();
  });
  for (const int number : kSignals) {
    struct sigaction current {};
    if (::sigaction(number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = wake;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(number, &action, nullptr) == 0) handled_.push_back(number);
  }
}

QuitSignals::~QuitSignals() {
  for (const int number : handled_) std::signal(number, SIG_DFL);
  gWakeFD.store(-1);  // before the members close the pipe
}

}  // namespace tarvo
