#pragma once
// org.freedesktop.Application on the session bus, the desktop's D-Bus activation: a launcher
// hands this instance its URLs (or a plain activation, our re-open) over the bus, where a second
// start would carry them on its command line for every local user to read. The well-known name
// is the desktop entry's id. GUI thread only.
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "app/InstanceChannel.h"

namespace tarvo {

class DesktopApplicationService final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  static constexpr const char* kBusName = "com.tarvoai.mac";

  // "/" then the name with dots as slashes and dashes as underscores.
  static QString objectPath(const QString& busName);

  // launchedByBus: this process was started by the bus for a call that is still on its way, so
  // the first Activate is the launch itself rather than a re-open.
  DesktopApplicationService(std::function<void(const InstanceChannel::Request&)> onRequest,
                            bool launchedByBus);
  ~DesktopApplicationService() override;

  // Exports the object and takes the name; false without a session bus or when the name is taken.
  bool start(QDBusConnection connection = QDBusConnection::sessionBus());

 public slots:
  void Activate(const QVariantMap& platformData);
  void Open(const QStringList& uris, const QVariantMap& platformData);
  void ActivateAction(const QString& actionName, const QVariantList& parameter,
                      const QVariantMap& platformData);

 private:
  std::function<void(const InstanceChannel::Request&)> onRequest_;
  bool launchPending_;
  std::optional<QDBusConnection> connection_;
};

}  // namespace tarvo
