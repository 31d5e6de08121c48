#pragma once
// The one wait of the desktop tests: poll a condition until it holds or the bound passes, serving
// Qt's events meanwhile when the test has an application.
#include <QCoreApplication>
#include <chrono>
#include <thread>

namespace tarvo::testing {

template <class F>
bool waitUntil(F done, double seconds = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace tarvo::testing
