// The real tarvo-ai on a desktop with no tray host: the tray icon's balloon would reach no one, so
// a notice goes through the desktop's notification service. This test is that service on the
// private session bus and keeps every Notify call it gets.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <string>
#include <vector>

#include "../support/DesktopApp.h"
#include "../support/Polling.h"
#include "platform/executor/linux/QtTestLoop.h"

namespace tarvo::testing {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

class NotificationService final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != kService) return false;
    if (message.member() == QLatin1String("Notify")) {
      notices.push_back(message.arguments());
      return connection.send(message.createReply(QVariant::fromValue(static_cast<quint32>(notices.size()))));
    }
    if (message.member() == QLatin1String("GetCapabilities"))
      return connection.send(message.createReply(QStringList{QStringLiteral("body")}));
    return false;
  }

  std::vector<QList<QVariant>> notices;
};

TEST(NoticeWithoutTrayTest, ABrowserReturnNoSignInWaitsForIsToldThroughTheNotificationService) {
  ensureCoreApplication();
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected());
  ASSERT_FALSE(bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value())
      << "a tray host is on the bus";
  NotificationService service;
  ASSERT_TRUE(bus.registerVirtualObject(kPath, &service));
  ASSERT_TRUE(bus.registerService(kService));

  resetLibraryPastSetUp();
  auto app = startTarvo();
  // The browser finishes a sign-in whose screen has gone: its return is refused, and the person
  // is told to start again.
  startAgain({"tarvoai://auth?refreshToken=r&accessToken=a&deviceId=d"});
  ASSERT_TRUE(waitUntil([&] { return !service.notices.empty(); }, 30)) << "no Notify call";
  const QList<QVariant> notice = service.notices.front();
  ASSERT_EQ(notice.size(), 8) << "Notify takes eight arguments";
  EXPECT_EQ(notice[0].toString().toStdString(), "Tarvo AI");
  EXPECT_EQ(notice[3].toString().toStdString(), "Tarvo AI");
  EXPECT_EQ(
      notice[4].toString().toStdString(),
      "The browser finished a sign-in that Tarvo AI was no longer waiting for. Start the sign-in again.");
  EXPECT_EQ(service.notices.size(), 1u);
  bus.unregisterService(kService);
  bus.unregisterObject(kPath);
}

}  // namespace
}  // namespace tarvo::testing
