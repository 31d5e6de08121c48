#pragma once
// The "standard user defaults": one JSON file per domain under ~/Library/Preferences/<domain>.json.
// Reads are fresh (re-read when the file changed), writes are atomic. Only the composition root
// reaches the application's domain, through standard(), which touches the migration once-guard
// first; it hands the domain to everything that reads or writes a setting.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "support/Types.h"

namespace tarvo {

inline constexpr std::string_view kAppDomain = "com.tarvoai.mac";

// What became of a preferences file that could not be read (damaged, or too large to read on): it
// read as empty, and the first write either kept it under a new name or, when it could not, left
// it as it is and was refused, like every later one (what was asked holds until the application
// quits). Its owner tells the person; the cause is in the log.
struct PreferenceTrouble {
  enum class Kind { keptAside, cannotSave };
  Kind kind = Kind::keptAside;
  std::string file;
  // keptAside: where the file is now; cannotSave: the name it could not be given.
  std::string copy;
  // cannotSave: the errno of setting it aside, or 0 when every name for a copy was taken.
  int error = 0;
  bool operator==(const PreferenceTrouble&) const = default;
};

using PreferenceTroubleHandler = std::function<void(const PreferenceTrouble&)>;

// A domain's troubles on their way to its owner: held until the owner listens (they are met at
// start-up, before anyone does), then handed on as they come, each on the thread that met it and
// outside any lock of the domain. The same trouble twice in a row (every refused write) is told once.
class PreferenceTroubleReports {
 public:
  void listen(PreferenceTroubleHandler handler);
  void report(const PreferenceTrouble& trouble);

 private:
  std::mutex mutex_;
  PreferenceTroubleHandler handler_;
  std::vector<PreferenceTrouble> held_;
  std::optional<PreferenceTrouble> last_;
};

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
  // Where this domain's troubles go (see PreferenceTroubleReports); a domain that keeps no file
  // has none.
  virtual void onTrouble(PreferenceTroubleHandler) {}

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
