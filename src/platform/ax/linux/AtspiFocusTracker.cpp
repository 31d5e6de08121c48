#include "platform/ax/linux/AtspiFocusTracker.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <algorithm>

namespace tarvo::ax {

std::optional<std::string> AtspiFocusTracker::focused(const std::string& busName) const {
  std::lock_guard lock(mutex_);
  auto it = applications_.find(busName);
  if (it == applications_.end() || it->second.claims.empty() || it->second.claims.back().lost)
    return std::nullopt;
  return it->second.claims.back().path;
}

std::vector<std::string> AtspiFocusTracker::claims(const std::string& busName) const {
  std::lock_guard lock(mutex_);
  auto it = applications_.find(busName);
  if (it == applications_.end()) return {};
  std::vector<std::string> paths;
  for (auto c = it->second.claims.rbegin(); c != it->second.claims.rend(); ++c) paths.push_back(c->path);
  return paths;
}

std::uint64_t AtspiFocusTracker::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

void AtspiFocusTracker::note(const std::string& busName, const std::string& path, bool focused) {
  add(busName, {path, !focused, {}});
}

void AtspiFocusTracker::noteDescendant(const std::string& busName, const std::string& container,
                                       const std::string& path) {
  add(busName, {path, false, container});
}

void AtspiFocusTracker::add(const std::string& busName, Claim claim) {
  if (busName.empty() || claim.path.empty()) return;
  std::lock_guard lock(mutex_);
  ++events_;
  if (!applications_.contains(busName) && applications_.size() >= kApplicationLimit) {
    applications_.erase(std::min_element(
        applications_.begin(), applications_.end(),
        [](const auto& a, const auto& b) { return a.second.lastEvent < b.second.lastEvent; }));
  }
  Application& application = applications_[busName];
  application.lastEvent = events_;
  auto& claims = application.claims;
  // A focus event of a container's descendant leaves it its container's.
  for (const auto& c : claims) {
    if (c.path == claim.path && claim.container.empty()) claim.container = c.container;
  }
  std::erase_if(claims, [&](const Claim& c) {
    return c.path == claim.path || (!claim.container.empty() && c.container == claim.container);
  });
  if (!claim.lost) {
    claims.push_back(std::move(claim));
  } else {
    // The latest loss after the earlier ones, before every claim still standing.
    auto standing = std::find_if(claims.begin(), claims.end(), [](const Claim& c) { return !c.lost; });
    claims.insert(standing, std::move(claim));
  }
  if (claims.size() > kClaimLimit) claims.erase(claims.begin());
}

void AtspiFocusTracker::onStateChanged(const QDBusMessage& message) {
  // Arguments: detail ("focused"), detail1 (1 gained, 0 lost), detail2, any_data, properties.
  const auto args = message.arguments();
  if (args.size() < 2) return;
  if (args.at(0).toString() != QLatin1String("focused")) return;
  note(message.service().toStdString(), message.path().toStdString(), args.at(1).toInt() != 0);
}

void AtspiFocusTracker::onActiveDescendantChanged(const QDBusMessage& message) {
  // Arguments: detail, detail1, detail2, any_data (the child as a (so) reference), properties.
  const auto args = message.arguments();
  if (args.size() < 4) return;
  const QVariant data = qvariant_cast<QDBusVariant>(args.at(3)).variant();
  if (data.userType() != qMetaTypeId<QDBusArgument>()) return;
  const auto arg = qvariant_cast<QDBusArgument>(data);
  if (arg.currentSignature() != QLatin1String("(so)")) return;
  QString bus;
  QDBusObjectPath path;
  arg.beginStructure();
  arg >> bus >> path;
  arg.endStructure();
  // The child lives in the container's application; an empty name means that one.
  if (bus.isEmpty()) bus = message.service();
  if (bus != message.service() || path.path() == QLatin1String("/org/a11y/atspi/null")) return;
  noteDescendant(bus.toStdString(), message.path().toStdString(), path.path().toStdString());
}

}  // namespace tarvo::ax
