#pragma once
// The "standard user defaults": one JSON file per domain under ~/Library/Preferences/<domain>.json.
// Reads are fresh (re-read when the file changed), writes are atomic. Only the composition root
// reaches the application's domain, through standard(), which touches the migration once-guard
// first; it hands the domain to everything that reads or writes a setting.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "support/Types.h"

namespace tarvo {

inline constexpr std::string_view kAppDomain = "com.tarvoai.mac";

class PreferenceDomain {
 public:
  virtual ~PreferenceDomain() = default;
  virtual std::optional<nlohmann::json> value(std::string_view key) = 0;
  virtual bool set(std::string_view key, const nlohmann::json& value) = 0;
  virtual bool remove(std::string_view key) = 0;
  // The whole domain as one object (empty object when there is none).
  virtual nlohmann::json all() = 0;
  // Replaces the whole domain; an empty object removes it.
  virtual bool replaceAll(const nlohmann::json& object) = 0;
  virtual bool removeDomain() = 0;

  // Typed reads with the Mac coercions: a value of the wrong type reads as absent.
  std::optional<std::string> string(std::string_view key);
  // bool; number != 0; text "YES"/"true"/a non-zero integer (case-insensitive "yes"/"true"), other
  // text false; lists, dictionaries and null read as absent.
  std::optional<bool> boolean(std::string_view key);
  bool boolOr(std::string_view key, bool fallback) { return boolean(key).value_or(fallback); }
  std::optional<std::int64_t> integer(std::string_view key);
  std::optional<double> number(std::string_view key);
  // An array whose items are all strings; anything else reads as absent.
  std::optional<std::vector<std::string>> stringList(std::string_view key);
  // Data values are stored as {"$data": "<base64>"} since JSON has no byte strings.
  std::optional<Bytes> data(std::string_view key);
  bool setData(std::string_view key, const Bytes& bytes);
};

namespace prefs {
nlohmann::json encodeData(const Bytes& bytes);
std::optional<Bytes> decodeData(const nlohmann::json& value);
}  // namespace prefs

class Preferences {
 public:
  // The application's domain "com.tarvoai.mac". Touches MigrationPlan::runOnce (through the
  // guard hook) before handing it out.
  static PreferenceDomain& standard();
  // A named domain (e.g. the former product's), without touching the guard.
  static std::shared_ptr<PreferenceDomain> domain(std::string_view name);
  // Replaces where domains come from (the tests of this class).
  using Factory = std::function<std::shared_ptr<PreferenceDomain>(std::string_view name)>;
  static void setFactory(Factory factory);
  static void resetForTests();
  // Hook run before every standard() access (the migration once-guard installs itself here).
  static void setGuard(std::function<void()> guard);
};

}  // namespace tarvo
