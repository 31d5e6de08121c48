#pragma once
// What a person feels of the GUI thread's work: a timer on it fires every 2 ms, and the longest gap
// between two firings is the longest stall. For the benchmarks that show a window; header-only.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>

namespace tarvo::bench {

// Runs the event loop for `ms`, or until `done` (then 250 ms more, for whatever lands late).
inline bool spin(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (done && done()) {
      spin({}, 250);
      return true;
    }
  }
  return !done;
}

class StallProbe {
 public:
  using Steady = std::chrono::steady_clock;

  StallProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = Steady::now();
      longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
      last_ = now;
    });
    timer_.start();
  }
  void reset() {
    last_ = Steady::now();
    longest_ = 0;
  }
  // Milliseconds.
  double longest() const { return longest_; }
  // The longest stall from `act` until `landed`, given `limitMs`; negative when it never landed.
  double until(const std::function<void()>& act, const std::function<bool()>& landed, int limitMs = 60'000) {
    spin({}, 100);
    reset();
    act();
    if (!spin(landed, limitMs)) return -1;
    return longest();
  }

 private:
  QTimer timer_;
  Steady::time_point last_ = Steady::now();
  double longest_ = 0;
};

}  // namespace tarvo::bench
