/*
 * Sends one Notify call per notice over the session bus and returns without waiting for the
 * answer. With no bus the notice is logged and dropped at once; otherwise a watcher waits for the
 * reply, logs an error if one comes back and then deletes itself.
 */
#include "platform/statusitem/linux/FreedesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "support/Log.h"

namespace tarvo::statusitem {

void FreedesktopNotifier::notify(const std::string& title, const std::string& text, MessageKind kind) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    TARVO_LOG(platform_statusitem, "no session bus: a notice was dropped");
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // The desktop entry lets the service name and picture the application its own way.
  const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("com.tarvoai.mac")}};
  // Notify takes its arguments by position and type: the unsigned 0 replaces no earlier notice,
  // the empty list offers no actions, and the signed -1 leaves the display time to the service.
  call << QStringLiteral("Tarvo AI") << 0u
       << (kind == MessageKind::warning ? QStringLiteral("dialog-warning")
                                        : QStringLiteral("dialog-information"))
       << QString::fromStdString(title) << QString::fromStdString(text) << QStringList() << hints
       << static_cast<qint32>(-1);
  // Owned by the notifier, so one destroyed before the reply takes the watcher with it.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kReplyWaitMs), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* finished) {
    const QDBusPendingReply<quint32> reply = *finished;
    if (reply.isError())
      TARVO_LOG(platform_statusitem,
                "no notification service took a notice: ", reply.error().name().toStdString());
    // Deferred because the watcher is still emitting this signal.
    finished->deleteLater();
  });
}

}  // namespace tarvo::statusitem
