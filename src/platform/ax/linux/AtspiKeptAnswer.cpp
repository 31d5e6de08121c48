#include "platform/ax/linux/AtspiKeptAnswer.h"

#include <utility>

namespace tarvo::ax {

std::optional<bool> AtspiKeptAnswer::get(int ms) {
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

void AtspiKeptAnswer::hearing(bool yes) {
  std::lock_guard lock(mutex_);
  hearing_ = yes;
  ++changes_;
  known_.reset();
}

void AtspiKeptAnswer::changed() {
  std::lock_guard lock(mutex_);
  ++changes_;
  known_.reset();
}

AtspiKeptAnswerListener::Signal AtspiKeptAnswerListener::ownerChange(const QString& name) {
  const QString bus = QStringLiteral("org.freedesktop.DBus");
  return {bus, QStringLiteral("/org/freedesktop/DBus"), bus, QStringLiteral("NameOwnerChanged"), {name}};
}

bool AtspiKeptAnswerListener::listen(QDBusConnection bus, Signal signal) {
  if (!bus.isConnected()) return false;
  // Subscribed before the first ask on the same connection: the bus handles the subscription
  // first, so no change after that answer goes unheard.
  if (!bus.connect(signal.service, signal.path, signal.interface, signal.name, signal.arguments, QString(),
                   this, SLOT(onChanged(QDBusMessage))))
    return false;
  heard_.emplace_back(std::move(bus), std::move(signal));
  return true;
}

void AtspiKeptAnswerListener::stop() {
  for (auto& [bus, s] : heard_) {
    bus.disconnect(s.service, s.path, s.interface, s.name, s.arguments, QString(), this,
                   SLOT(onChanged(QDBusMessage)));
  }
  heard_.clear();
}

void AtspiKeptAnswerListener::onChanged(const QDBusMessage&) {
  target_.changed();
}

}  // namespace tarvo::ax
