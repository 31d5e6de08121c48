#pragma once
// In-memory preference domains for tests. Every write is recorded; writes can be made to fail.
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/prefs/Preferences.h"

namespace tarvo {

class FakePreferenceDomain final : public PreferenceDomain {
 public:
  struct Write {
    enum class Kind { set, remove, replaceAll, removeDomain } kind;
    std::string key;       // empty for whole-domain writes
    nlohmann::json value;  // the new value, or the new domain for replaceAll
    bool operator==(const Write&) const = default;
  };

  explicit FakePreferenceDomain(nlohmann::json initial = nlohmann::json::object())
      : values_(std::move(initial)) {}

  std::optional<nlohmann::json> value(std::string_view key) override {
    std::lock_guard lock(mutex_);
    ++reads_;
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
  }
  bool set(std::string_view key, const nlohmann::json& value) override {
    std::lock_guard lock(mutex_);
    writes_.push_back({Write::Kind::set, std::string(key), value});
    if (failWrites_) return false;
    values_[std::string(key)] = value;
    return true;
  }
  bool remove(std::string_view key) override {
    std::lock_guard lock(mutex_);
    writes_.push_back({Write::Kind::remove, std::string(key), nullptr});
    if (failWrites_) return false;
    values_.erase(std::string(key));
    return true;
  }
  nlohmann::json all() override {
    std::lock_guard lock(mutex_);
    ++reads_;
    return values_;
  }
  bool replaceAll(const nlohmann::json& object) override {
    std::lock_guard lock(mutex_);
    writes_.push_back({Write::Kind::replaceAll, {}, object});
    if (failWrites_ || !object.is_object()) return false;
    values_ = object;
    return true;
  }
  bool removeDomain() override {
    std::lock_guard lock(mutex_);
    writes_.push_back({Write::Kind::removeDomain, {}, nullptr});
    if (failWrites_) return false;
    values_ = nlohmann::json::object();
    return true;
  }

  void onTrouble(PreferenceTroubleHandler handler) override { troubles_.listen(std::move(handler)); }

  // Test controls.
  // What a file domain tells its owner when it meets a file it cannot read.
  void reportTrouble(const PreferenceTrouble& trouble) { troubles_.report(trouble); }
  void setFailWrites(bool fail) {
    std::lock_guard lock(mutex_);
    failWrites_ = fail;
  }
  std::vector<Write> writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  void clearWrites() {
    std::lock_guard lock(mutex_);
    writes_.clear();
  }
  int reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  nlohmann::json snapshot() const {
    std::lock_guard lock(mutex_);
    return values_;
  }

 private:
  mutable std::mutex mutex_;
  nlohmann::json values_;
  std::vector<Write> writes_;
  bool failWrites_ = false;
  int reads_ = 0;
  PreferenceTroubleReports troubles_;
};

// A set of fake domains by name; install() makes Preferences hand them out.
class FakePreferences {
 public:
  std::shared_ptr<FakePreferenceDomain> domain(std::string_view name) {
    std::lock_guard lock(mutex_);
    auto& slot = domains_[std::string(name)];
    if (!slot) slot = std::make_shared<FakePreferenceDomain>();
    return slot;
  }
  std::shared_ptr<FakePreferenceDomain> standard() { return domain(kAppDomain); }
  // Call Preferences::resetForTests() before this object goes away.
  void install() {
    Preferences::setFactory(
        [this](std::string_view name) -> std::shared_ptr<PreferenceDomain> { return domain(name); });
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<FakePreferenceDomain>, std::less<>> domains_;
};

}  // namespace tarvo
