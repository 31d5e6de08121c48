#include "platform/ax/linux/AtspiSwitch.h"

#include <QStringList>

#include "platform/ax/linux/AtspiWire.h"

namespace tarvo::ax {

using namespace atspi;

namespace {

const QString kDBus = QStringLiteral("org.freedesktop.DBus");
const QString kDBusPath = QStringLiteral("/org/freedesktop/DBus");

}  // namespace

std::optional<bool> AtspiSwitch::enabled(int ms) {
  std::uint64_t seen = 0;
  {
    std::lock_guard lock(mutex_);
    if (known_) return known_;
    seen = changes_;
  }
  auto answer = ask_(ms);  // waits on the bus: never under the lock
  std::lock_guard lock(mutex_);
  // A change heard meanwhile may be later than the answer.
  if (hearing_ && answer && changes_ == seen) known_ = answer;
  return answer;
}

void AtspiSwitch::hearing(bool yes) {
  std::lock_guard lock(mutex_);
  hearing_ = yes;
  ++changes_;
  known_.reset();
}

void AtspiSwitch::changed() {
  std::lock_guard lock(mutex_);
  ++changes_;
  known_.reset();
}

bool AtspiSwitchListener::listen(QDBusConnection bus) {
  if (!bus.isConnected()) return false;
  bus_ = bus;
  // Both subscriptions are made before the first ask on the same connection: the bus handles
  // them first, so no change after that answer goes unheard.
  const bool status = bus.connect(kA11yBus, kA11yBusPath, kProperties, QStringLiteral("PropertiesChanged"),
                                  {kStatus}, QString(), this, SLOT(onChanged(QDBusMessage)));
  const bool owner = bus.connect(kDBus, kDBusPath, kDBus, QStringLiteral("NameOwnerChanged"), {kA11yBus},
                                 QString(), this, SLOT(onChanged(QDBusMessage)));
  return status && owner;
}

void AtspiSwitchListener::stop() {
  if (!bus_) return;
  bus_->disconnect(kA11yBus, kA11yBusPath, kProperties, QStringLiteral("PropertiesChanged"), {kStatus},
                   QString(), this, SLOT(onChanged(QDBusMessage)));
  bus_->disconnect(kDBus, kDBusPath, kDBus, QStringLiteral("NameOwnerChanged"), {kA11yBus}, QString(), this,
                   SLOT(onChanged(QDBusMessage)));
  bus_.reset();
}

void AtspiSwitchListener::onChanged(const QDBusMessage&) {
  target_.changed();
}

}  // namespace tarvo::ax
