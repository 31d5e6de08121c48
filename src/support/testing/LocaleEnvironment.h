#pragma once
// Sets the locale variables (LC_ALL, LC_TIME, LANG; null unsets) for one test and puts the former
// values back. Also the zone (TZ) when one is given.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::testing {

class LocaleEnvironment {
 public:
  LocaleEnvironment(const char* all, const char* time, const char* lang, const char* zone = nullptr) {
    set("LC_ALL", all);
    set("LC_TIME", time);
    set("LANG", lang);
    if (zone) set("TZ", zone);
  }
  ~LocaleEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      it->second ? setenv(it->first, it->second->c_str(), 1) : unsetenv(it->first);
  }
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

  // ICU versions differ on the space before AM/PM: a narrow no-break space becomes a plain one.
  static std::string plain(std::string text) {
    for (auto at = text.find("\u202F"); at != std::string::npos; at = text.find("\u202F"))
      text.replace(at, 3, " ");
    return text;
  }

 private:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace tarvo::testing
