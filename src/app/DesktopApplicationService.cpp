/*
 * Answers the desktop's D-Bus activation calls by turning them into the same requests a second
 * start would send. start exports the object and claims the bus name; from then on Activate
 * becomes a re-open and Open carries the URLs that pass the filter, both through onRequest_.
 * launchPending_ tells the call that started the process from later ones. connection_ is set only
 * once the name is held, so the destructor gives back only what was taken.
 */
#include "app/DesktopApplicationService.h"

#include <QDBusConnectionInterface>

#include <algorithm>

#include <utility>

namespace tarvo {
namespace {

// The same bounds as a second start's hand-over.
bool acceptable(const std::string& uri) {
  if (uri.empty() || uri.size() > InstanceChannel::kMaxURLBytes) return false;
  // The cast keeps UTF-8 bytes from 0x80 up out of the control range where char is signed.
  return std::ranges::none_of(uri, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

QString DesktopApplicationService::objectPath(const QString& busName) {
  QString path = busName;
  path.replace(QLatin1Char('.'), QLatin1Char('/'));
  path.replace(QLatin1Char('-'), QLatin1Char('_'));
  return QLatin1Char('/') + path;
}

DesktopApplicationService::DesktopApplicationService(
    std::function<void(const InstanceChannel::Request&)> onRequest, bool launchedByBus)
    : onRequest_(std::move(onRequest)), launchPending_(launchedByBus) {}

DesktopApplicationService::~DesktopApplicationService() {
  if (!connection_) return;
  connection_->unregisterService(QString::fromLatin1(kBusName));
  connection_->unregisterObject(objectPath(QString::fromLatin1(kBusName)));
}

bool DesktopApplicationService::start(QDBusConnection connection) {
  if (!connection.isConnected()) return false;
  const QString name = QString::fromLatin1(kBusName);
  // The object goes up before the name, so a call sent as soon as the name is owned finds
  // something to answer it.
  if (!connection.registerObject(objectPath(name), QStringLiteral("org.freedesktop.Application"), this,
                                 QDBusConnection::ExportAllSlots))
    return false;
  // Never queued behind another owner: one instance answers, the socket stays the way in.
  const auto reply = connection.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                             QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
    connection.unregisterObject(objectPath(name));
    return false;
  }
  connection_ = connection;
  return true;
}

void DesktopApplicationService::Activate(const QVariantMap&) {
  // The first call uses up the flag: after a bus launch the first Activate sends nothing and the
  // second sends a re-open.
  const bool launch = std::exchange(launchPending_, false);
  if (!launch && onRequest_) onRequest_(InstanceChannel::Request{true, {}});
}

void DesktopApplicationService::Open(const QStringList& uris, const QVariantMap&) {
  launchPending_ = false;
  InstanceChannel::Request request;
  for (const QString& uri : uris) {
    // Counts accepted URLs, so refused ones don't use up the limit.
    if (request.urls.size() == InstanceChannel::kMaxURLs) break;
    std::string text = uri.toStdString();
    if (acceptable(text)) request.urls.push_back(std::move(text));
  }
  if (!request.urls.empty() && onRequest_) onRequest_(request);
}

// The desktop entry declares no actions.
void DesktopApplicationService::ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {
  // Still counts as the launching call, so a later Activate is a re-open.
  launchPending_ = false;
}

}  // namespace tarvo
