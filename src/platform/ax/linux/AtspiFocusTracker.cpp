#include "platform/ax/linux/AtspiFocusTracker.h"

namespace tarvo::ax {

std::optional<std::string> AtspiFocusTracker::focused(const std::string& busName) const {
  std::lock_guard lock(mutex_);
  auto it = focused_.find(busName);
  if (it == focused_.end()) return std::nullopt;
  return it->second;
}

std::uint64_t AtspiFocusTracker::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

void AtspiFocusTracker::note(const std::string& busName, const std::string& path, bool focused) {
  if (busName.empty() || path.empty()) return;
  std::lock_guard lock(mutex_);
  ++events_;
  if (focused) {
    focused_[busName] = path;
  } else if (auto it = focused_.find(busName); it != focused_.end() && it->second == path) {
    focused_.erase(it);
  }
}

void AtspiFocusTracker::onStateChanged(const QDBusMessage& message) {
  // Arguments: detail ("focused"), detail1 (1 gained, 0 lost), detail2, any_data, properties.
  const auto args = message.arguments();
  if (args.size() < 2) return;
  if (args.at(0).toString() != QLatin1String("focused")) return;
  note(message.service().toStdString(), message.path().toStdString(), args.at(1).toInt() != 0);
}

}  // namespace tarvo::ax
