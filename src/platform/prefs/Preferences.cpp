/*
 * Coerces raw preference values into typed ones, passes on troubles met with preference files, and
 * decides which domain object a caller gets. A typed read fetches one value through the virtual
 * value() and converts that copy, so it works the same over files and fakes. One registry keeps
 * the factory, the guard and the shared application domain behind a mutex. The guard, the factory
 * and trouble handlers are copied out under a lock and called after it is released, so they may
 * call back in.
 */
#include "platform/prefs/Preferences.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/prefs/JsonFileDomain.h"
#include "support/Integers.h"
#include "support/Text.h"

namespace tarvo {
namespace {

using Json = nlohmann::json;

// Truncates toward zero, so 0.5 gives 0 and -2.7 gives -2. The range tests must come before the
// cast, because casting a double outside the target range is undefined.
std::optional<std::int64_t> clampToInt64(double d) {
  if (std::isnan(d)) return std::nullopt;
  // 2^63 is exactly representable; anything at or above it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  if (d >= kLimit) return std::numeric_limits<std::int64_t>::max();
  // -2^63 itself passes this test and casts exactly, hence the strict comparison here and not
  // above.
  if (d < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

// The number must fill the whole trimmed text: "3.25" parses, "3.25x" does not, and a value
// outside the range of a double is absent too.
std::optional<double> parseDouble(std::string_view s) {
  std::string trimmed = text::trimWhitespaceAndNewlines(s);
  if (trimmed.empty()) return std::nullopt;
  double out = 0;
  const char* begin = trimmed.data();
  // from_chars accepts a leading minus but no plus.
  if (*begin == '+') ++begin;
  auto [end, ec] = std::from_chars(begin, trimmed.data() + trimmed.size(), out);
  if (ec != std::errc() || end != trimmed.data() + trimmed.size()) return std::nullopt;
  return out;
}

struct Registry {
  std::mutex mutex;
  Preferences::Factory factory;
  std::function<void()> guard;
  std::shared_ptr<PreferenceDomain> standard;
  // Domains handed out by standard() stay alive after a reset, so a reference kept by a caller
  // never dangles.
  std::vector<std::shared_ptr<PreferenceDomain>> retired;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Per thread, so while one thread is inside the guard, others still run it for themselves.
thread_local bool tInGuard = false;

// A factory that returns null for a name falls back to a file domain.
std::shared_ptr<PreferenceDomain> makeDomain(const Preferences::Factory& factory, std::string_view name) {
  if (factory) {
    if (auto d = factory(name)) return d;
  }
  return std::make_shared<JsonFileDomain>(std::string(name));
}

}  // namespace

// A null handler stops delivery and leaves held troubles queued for the next listener.
void PreferenceTroubleReports::listen(PreferenceTroubleHandler handler) {
  std::vector<PreferenceTrouble> held;
  {
    std::lock_guard lock(mutex_);
    handler_ = handler;
    if (handler) held.swap(held_);
  }
  for (const auto& trouble : held) handler(trouble);
}

void PreferenceTroubleReports::report(const PreferenceTrouble& trouble) {
  PreferenceTroubleHandler handler;
  {
    std::lock_guard lock(mutex_);
    // Also compares with a trouble that is only held, so a repeat is not queued twice. Only
    // neighbours count: one trouble, another, then the first again makes three.
    if (last_ == trouble) return;
    last_ = trouble;
    if (!handler_) {
      held_.push_back(trouble);
      return;
    }
    handler = handler_;
  }
  handler(trouble);
}

std::optional<std::string> PreferenceDomain::string(std::string_view key) {
  auto v = value(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<bool> PreferenceDomain::boolean(std::string_view key) {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number_unsigned()) return v->get<std::uint64_t>() != 0;
  if (v->is_number_integer()) return v->get<std::int64_t>() != 0;
  if (v->is_number_float()) return v->get<double>() != 0.0;
  if (v->is_string()) {
    std::string s = text::lowercased(text::trimWhitespaceAndNewlines(v->get<std::string>()));
    if (s == "yes" || s == "true") return true;
    // Whole numbers only: "7" is true and "0" false, while "3.25" falls through to false although
    // it is not zero.
    if (auto n = parseInt64(s)) return *n != 0;
    return false;  // like the Mac: any other text reads as NO
  }
  return std::nullopt;
}

std::optional<std::int64_t> PreferenceDomain::integer(std::string_view key) {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  // Unsigned first: nlohmann counts unsigned numbers as integers too.
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float()) return clampToInt64(v->get<double>());
  if (v->is_string()) {
    std::string s = text::trimWhitespaceAndNewlines(v->get<std::string>());
    // Tried before the double, which would round large values: 9007199254740993 has no exact
    // double.
    if (auto n = parseInt64(s)) return n;
    if (auto d = parseDouble(s)) return clampToInt64(*d);
  }
  return std::nullopt;
}

std::optional<double> PreferenceDomain::number(std::string_view key) {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>() ? 1.0 : 0.0;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) return parseDouble(v->get<std::string>());
  return std::nullopt;
}

std::optional<std::vector<std::string>> PreferenceDomain::stringList(std::string_view key) {
  auto v = value(key);
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : *v) {
    // One item of another type rejects the whole list instead of being skipped.
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::optional<Bytes> PreferenceDomain::data(std::string_view key) {
  auto v = value(key);
  if (!v) return std::nullopt;
  return prefs::decodeData(*v);
}

bool PreferenceDomain::setData(std::string_view key, const Bytes& bytes) {
  return set(key, prefs::encodeData(bytes));
}

PreferenceDomain& Preferences::standard() {
  auto& r = registry();
  if (!tInGuard) {
    std::function<void()> guard;
    {
      std::lock_guard lock(r.mutex);
      guard = r.guard;
    }
    if (guard) {
      // The guard may read preferences itself; it must not re-enter itself.
      struct Reentry {
        Reentry() { tInGuard = true; }
        // A destructor clears the flag even when the guard throws.
        ~Reentry() { tInGuard = false; }
      } reentry;
      guard();
    }
  }
  Preferences::Factory factory;
  {
    std::lock_guard lock(r.mutex);
    if (r.standard) return *r.standard;
    factory = r.factory;
  }
  auto made = makeDomain(factory, kAppDomain);
  std::lock_guard lock(r.mutex);
  // Two threads may both have built a domain; the first one stored wins, so both return the same
  // object.
  if (!r.standard) r.standard = std::move(made);
  return *r.standard;
}

std::shared_ptr<PreferenceDomain> Preferences::domain(std::string_view name) {
  auto& r = registry();
  Preferences::Factory factory;
  {
    std::lock_guard lock(r.mutex);
    factory = r.factory;
  }
  return makeDomain(factory, name);
}

void Preferences::setFactory(Factory factory) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.factory = std::move(factory);
  // standard() gave out plain references to this object, so it is parked rather than destroyed.
  if (r.standard) r.retired.push_back(std::move(r.standard));
  r.standard.reset();
}

void Preferences::resetForTests() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.factory = nullptr;
  r.guard = nullptr;
  if (r.standard) r.retired.push_back(std::move(r.standard));
  r.standard.reset();
}

void Preferences::setGuard(std::function<void()> guard) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.guard = std::move(guard);
}

}  // namespace tarvo
