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
#include "../support/TextFiles.h"
#include "platform/executor/linux/QtTestLoop.h"

namespace tarvo::testing {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

const std::string kLateReturn =
    "The browser finished a sign-in that Tarvo AI was no longer waiting for. Start the sign-in again.";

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

  // The body (fifth argument) of each notice.
  std::vector<std::string> bodies() const {
    std::vector<std::string> out;
    for (const auto& notice : notices) out.push_back(notice.value(4).toString().toStdString());
    return out;
  }

  std::vector<QList<QVariant>> notices;
};

class NoticeWithoutTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureCoreApplication();
    ASSERT_TRUE(bus_.isConnected());
    ASSERT_FALSE(
        bus_.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value())
        << "a tray host is on the bus";
    ASSERT_TRUE(bus_.registerVirtualObject(kPath, &service));
    ASSERT_TRUE(bus_.registerService(kService));
  }
  void TearDown() override {
    bus_.unregisterService(kService);
    bus_.unregisterObject(kPath);
  }

  // A browser finishes a sign-in whose screen has gone: its return is refused, and the person is
  // told to start again. Waits for that notice.
  void sendALateBrowserReturn() {
    startAgain({"tarvoai://auth?refreshToken=r&accessToken=a&deviceId=d"});
    ASSERT_TRUE(waitUntil(
        [&] {
          const auto bodies = service.bodies();
          return !bodies.empty() && bodies.back() == kLateReturn;
        },
        30))
        << "no notice of the late return";
  }

  NotificationService service;

 private:
  QDBusConnection bus_ = QDBusConnection::sessionBus();
};

TEST_F(NoticeWithoutTrayTest, ABrowserReturnNoSignInWaitsForIsToldThroughTheNotificationService) {
  resetLibraryPastSetUp();
  auto app = startTarvo();
  sendALateBrowserReturn();
  ASSERT_EQ(service.notices.size(), 1u);
  const QList<QVariant> notice = service.notices.front();
  ASSERT_EQ(notice.size(), 8) << "Notify takes eight arguments";
  EXPECT_EQ(notice[0].toString().toStdString(), "Tarvo AI");
  EXPECT_EQ(notice[3].toString().toStdString(), "Tarvo AI");
  EXPECT_EQ(notice[4].toString().toStdString(), kLateReturn);
}

TEST_F(NoticeWithoutTrayTest, AnOverLargeSettingsFileIsKeptAsideAndTheNoticeSaysWhere) {
  resetLibraryPastSetUp();
  // Past the 1 MiB the application reads on: it starts with default settings.
  const std::string large =
      R"({"onboardingComplete": true, "blob": ")" + std::string(1100 * 1024, 'x') + "\"}";
  writeFile(preferencesFile(), large);
  auto app = startTarvo();
  // A notice sent after start-up: once it is in, so is every notice before it.
  sendALateBrowserReturn();
  const std::string kept = preferencesFile().string() + ".unreadable";
  EXPECT_EQ(service.bodies(),
            (std::vector<std::string>{"Tarvo AI couldn't read its settings file, so it started "
                                      "with default settings. The file was kept as " +
                                          kept + ".",
                                      kLateReturn}));
  EXPECT_TRUE(readFile(kept) == large) << "the kept file is not the one written";
}

}  // namespace
}  // namespace tarvo::testing
