#include "platform/workspace/linux/LogindWakeNotifier.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(LogindWakeNotifierTest, ObserversRunOnEachWakeUntilRemoved) {
  int argc = 0;
  QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, nullptr);
  {
    // Without a system bus it simply never reports a wake; the observer list works either way.
    LogindWakeNotifier notifier;
    int wakes = 0;
    auto token = notifier.addWakeObserver([&] { ++wakes; });
    notifier.deliverWake();
    notifier.deliverWake();
    EXPECT_EQ(wakes, 2);
    notifier.removeWakeObserver(token);
    notifier.removeWakeObserver(token);
    notifier.deliverWake();
    EXPECT_EQ(wakes, 2);
  }
  delete app;
}

}  // namespace
}  // namespace tarvo
