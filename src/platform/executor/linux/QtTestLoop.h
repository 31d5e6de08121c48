#pragma once
// Test support: a QCoreApplication for headless tests and a bounded event-loop pump, so a lost
// event fails a test instead of hanging it.
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace tarvo::testing {

inline QCoreApplication& ensureCoreApplication() {
  static int argc = 1;
  static char name[] = "tarvo-test";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  return *QCoreApplication::instance();
}

inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace tarvo::testing
