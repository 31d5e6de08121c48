#pragma once
// The preference domains the one-time move reads from and writes to.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvo {

class PrefsSource {
 public:
  virtual ~PrefsSource() = default;
  // The whole domain as an object; an absent domain reads as an empty object.
  virtual nlohmann::json readAll() = 0;
  virtual void removeDomain() = 0;
};

class PrefsSink {
 public:
  virtual ~PrefsSink() = default;
  virtual nlohmann::json readAll() = 0;
  virtual void set(std::string_view key, const nlohmann::json& value) = 0;
};

// A preference domain named by a bundle identifier, reached through Preferences::domain (never
// through the standard domain, whose guard is the move itself).
class PersistentPrefsDomain final : public PrefsSource, public PrefsSink {
 public:
  // `runningIdentifier`: the running application's bundle identifier (empty when it has none);
  // that domain is never removed.
  PersistentPrefsDomain(std::string name, std::string runningIdentifier)
      : name_(std::move(name)), running_(std::move(runningIdentifier)) {}

  const std::string& name() const { return name_; }
  nlohmann::json readAll() override;
  void set(std::string_view key, const nlohmann::json& value) override;
  void removeDomain() override;

 private:
  std::string name_;
  std::string running_;
};

}  // namespace tarvo
