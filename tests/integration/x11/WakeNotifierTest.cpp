// logind's PrepareForSleep signal reaching the wake notifier. A stand-in for logind owns
// org.freedesktop.login1 on the private session bus, which this process takes as its system bus.
#include "platform/workspace/linux/LogindWakeNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdlib>

#include <gtest/gtest.h>

#include "X11TestSupport.h"

namespace tarvo {
namespace {

[[maybe_unused]] ::testing::Environment* const guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::GuiApplicationEnvironment);

bool emitPrepareForSleep(QDBusConnection& logind, bool starting) {
  QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                   QStringLiteral("org.freedesktop.login1.Manager"),
                                                   QStringLiteral("PrepareForSleep"));
  signal << starting;
  return logind.send(signal);
}

TEST(LogindWakeNotifierTest, OnlyTheEndOfASleepIsAWake) {
  const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_NE(session, nullptr);
  // Must happen before anything in this process touches the system bus.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", session, 1);
  QDBusConnection logind =
      QDBusConnection::connectToBus(QString::fromUtf8(session), QStringLiteral("fake-logind"));
  ASSERT_TRUE(logind.isConnected());
  ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

  LogindWakeNotifier notifier;
  ASSERT_TRUE(notifier.isListening());
  int wakes = 0;
  auto token = notifier.addWakeObserver([&] { ++wakes; });

  ASSERT_TRUE(emitPrepareForSleep(logind, true));
  ASSERT_TRUE(emitPrepareForSleep(logind, false));
  ASSERT_TRUE(testing::waitUntil([&] { return wakes >= 1; }));
  testing::waitUntil([] { return false; }, 0.2);  // a wrongly counted "going to sleep" would show by now
  EXPECT_EQ(wakes, 1);

  notifier.removeWakeObserver(token);
  ASSERT_TRUE(emitPrepareForSleep(logind, false));
  testing::waitUntil([] { return false; }, 0.2);
  EXPECT_EQ(wakes, 1);
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
}

}  // namespace
}  // namespace tarvo
