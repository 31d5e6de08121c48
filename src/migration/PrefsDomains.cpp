#include "migration/PrefsDomains.h"

#include "platform/prefs/Preferences.h"

namespace tarvo {

nlohmann::json PersistentPrefsDomain::readAll() {
  auto all = Preferences::domain(name_)->all();
  return all.is_object() ? all : nlohmann::json::object();
}

void PersistentPrefsDomain::set(std::string_view key, const nlohmann::json& value) {
  // A failed write shows up in the read-back check.
  Preferences::domain(name_)->set(key, value);
}

void PersistentPrefsDomain::removeDomain() {
  if (!running_.empty() && name_ == running_) return;
  Preferences::domain(name_)->removeDomain();
}

}  // namespace tarvo
