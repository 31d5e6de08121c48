/*
 * Turns logind's sleep signal into calls to registered wake observers. The constructor subscribes
 * a small QObject on the system bus, that object forwards the end of a sleep to deliverWake, and
 * the destructor unsubscribes it. Observers live in a map guarded by a mutex, so they can be added
 * and removed from other threads.
 */
#include "platform/workspace/linux/LogindWakeNotifier.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QObject>

#include <vector>

#include "support/Log.h"

namespace tarvo {

class LogindWakeNotifier::Listener : public QObject {
  Q_OBJECT
 public:
  explicit Listener(LogindWakeNotifier* owner) : owner_(owner) {}

 public Q_SLOTS:
  void prepareForSleep(bool starting) {
    // The signal comes twice per sleep: true before it, false after it. Just the second is a wake.
    if (!starting) owner_->deliverWake();
  }

 private:
  LogindWakeNotifier* owner_;
};

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSignal = QStringLiteral("PrepareForSleep");
}  // namespace

LogindWakeNotifier::LogindWakeNotifier() : listener_(std::make_unique<Listener>(this)) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (bus.isConnected()) {
    listening_ =
        bus.connect(kService, kPath, kInterface, kSignal, listener_.get(), SLOT(prepareForSleep(bool)));
    if (!listening_) {
      TARVO_LOG(platform_workspace,
                "could not listen to logind's PrepareForSleep: ", bus.lastError().name().toStdString());
    }
  } else {
    TARVO_LOG(platform_workspace, "no system bus: wake-ups go unnoticed");
  }
}

LogindWakeNotifier::~LogindWakeNotifier() {
  // Runs while listener_ still exists, since members are destroyed after this body.
  if (listening_) {
    QDBusConnection::systemBus().disconnect(kService, kPath, kInterface, kSignal, listener_.get(),
                                            SLOT(prepareForSleep(bool)));
  }
}

WakeNotifier::Token LogindWakeNotifier::addWakeObserver(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  // Incrementing first makes the first token 1.
  observers_[++next_] = std::move(handler);
  return next_;
}

void LogindWakeNotifier::removeWakeObserver(Token token) {
  std::lock_guard lock(mutex_);
  observers_.erase(token);
}

void LogindWakeNotifier::deliverWake() {
  std::vector<std::function<void()>> handlers;
  {
    std::lock_guard lock(mutex_);
    // Handlers are copied so that they can add or remove observers themselves without deadlocking
    // on the mutex. One removed after this copy still runs in this round.
    for (auto& [token, handler] : observers_) handlers.push_back(handler);
  }
  for (auto& handler : handlers) handler();
}

}  // namespace tarvo

#include "LogindWakeNotifier.moc"
