/*
 * Stores the assistant grants as one JSON text in the preferences, beside a master switch under
 * its own key. Each change to the list takes storeLock, loads the list, alters it in memory and
 * hands the whole of it to saveAll. Loading for a change turns undecodable text into an empty
 * list, so saveAll looks at the stored text again and refuses to replace it in that case. Dates
 * are stored as a double of seconds since 2001, and are rounded to that form before a grant keeps
 * them.
 */
#include "assistants/AssistantGrant.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "core/KeychainStore.h"
#include "platform/prefs/Preferences.h"
#include "support/Base64.h"
#include "support/Clock.h"
#include "support/Crypto.h"
#include "support/Log.h"

namespace tarvo {

namespace {

using Json = nlohmann::json;
using Nanos = std::chrono::nanoseconds;

// 2001-01-01 00:00:00 UTC, the epoch of stored dates, in Unix seconds.
constexpr std::int64_t kReferenceEpoch = 978307200;
// The whole seconds a Date (and the nanoseconds it passes through) holds, counted from the stored
// dates' epoch: a stored date beyond them is read as the nearest of them, never wrapped.
constexpr double kEarliestSeconds = static_cast<double>(
    std::max(std::chrono::duration_cast<std::chrono::seconds>(Date::min().time_since_epoch()),
             std::chrono::duration_cast<std::chrono::seconds>(Nanos::min()))
        .count() -
    kReferenceEpoch);
// If nanoseconds are the narrower limit, their maximum is cut to 9223372036 whole seconds, which
// gives 8244064836 after subtracting the epoch.
constexpr double kLatestSeconds = static_cast<double>(
    std::min(std::chrono::duration_cast<std::chrono::seconds>(Date::max().time_since_epoch()),
             std::chrono::duration_cast<std::chrono::seconds>(Nanos::max()))
        .count() -
    kReferenceEpoch);

// Whole seconds and the part of a second apart, so that no step leaves the 64-bit range.
double referenceSeconds(Date date) {
  // For half a second past 00:00:01 on 2001-01-01, whole is 978307201 and the rest 500000000 ns,
  // giving 1 + 0.5 = 1.5.
  const auto since = std::chrono::duration_cast<Nanos>(date.time_since_epoch());
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);  // toward zero
  return static_cast<double>(whole.count() - kReferenceEpoch) +
         static_cast<double>((since - whole).count()) / 1e9;
}

Date fromReferenceSeconds(double seconds) {
  seconds = std::clamp(seconds, kEarliestSeconds, kLatestSeconds);
  // Truncation goes toward zero, so the fraction keeps the sign: -1.25 splits into -1 and
  // -250000000 ns, which add up correctly. The clamp limits are whole numbers, so a clamped value
  // has no fraction to push it past the range.
  const double whole = std::trunc(seconds);
  const auto unix = std::chrono::seconds(static_cast<std::int64_t>(whole) + kReferenceEpoch);
  return Date(
      std::chrono::duration_cast<Date::duration>(unix + Nanos(std::llround((seconds - whole) * 1e9))));
}

std::string newUUID() {
  Bytes bytes;
  if (auto random = crypto::randomBytes(16)) {
    bytes = std::move(*random);
  } else {
    // An identifier need not be secret; only its uniqueness matters here.
    std::random_device device;
    // The first draw fills the upper 32 bits and the second the lower; the clock is mixed in so
    // that seeds still differ where random_device repeats its sequence.
    std::mt19937_64 generator(
        (std::uint64_t{device()} << 32) ^ device() ^
        static_cast<std::uint64_t>(Clock::system().monotonic().time_since_epoch().count()));
    for (int i = 0; i < 16; ++i) bytes.push_back(static_cast<std::uint8_t>(generator()));
  }
  // The mask keeps the low four random bits: 0xA7 becomes 0x47. Below, the low six are kept, so
  // 0xFF becomes 0xBF.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string out;
  char hex[3];
  for (int i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    std::snprintf(hex, sizeof hex, "%02X", bytes[static_cast<std::size_t>(i)]);
    out.append(hex);
  }
  return out;
}

// Gives an empty list both when nothing is stored and when the text can't be decoded. Callers that
// write the result back must use saveAll, which tells the two apart.
std::vector<AssistantGrant> loadOrEmpty(PreferenceDomain& preferences) {
  auto stored = AssistantGrant::loadAll(preferences);
  if (stored.which != AssistantGrant::Stored::Case::list) return {};
  return std::move(stored.grants);
}

}  // namespace

// Near the present a double of these seconds has steps of about 0.1 microseconds, so the round
// trip drops finer digits and a grant in memory matches its reloaded copy.
Date AssistantGrant::storedPrecision(Date date) {
  return fromReferenceSeconds(referenceSeconds(date));
}

std::optional<std::string> AssistantGrant::generateToken() {
  auto bytes = crypto::randomBytes(32);
  // Unlike newUUID there is no fallback generator: a token must be unpredictable, so without 32
  // random bytes there is none.
  if (!bytes || bytes->size() != 32) return std::nullopt;
  return base64::encodeUrl(*bytes);
}

// The mutex is not recursive. loadAll and saveAll run while callers hold it, so they must not lock
// it themselves.
std::mutex& AssistantGrant::storeLock() {
  static auto* lock = new std::mutex;  // never freed: used until the process ends
  return *lock;
}

Json AssistantGrant::encode(const std::vector<AssistantGrant>& grants) {
  Json array = Json::array();
  for (const auto& g : grants) {
    Json object{
        {"id", g.id}, {"name", g.name}, {"createdAt", referenceSeconds(g.createdAt)}, {"revoked", g.revoked}};
    if (g.lastCallAt) object["lastCallAt"] = referenceSeconds(*g.lastCallAt);
    array.push_back(std::move(object));
  }
  return array;
}

std::optional<std::vector<AssistantGrant>> AssistantGrant::decode(std::string_view text) {
  // Malformed text yields a discarded value instead of an exception, and that is not an array
  // either. One bad entry rejects the whole list, since a partial list would lose the others at
  // the next save.
  const Json array = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!array.is_array()) return std::nullopt;
  std::vector<AssistantGrant> grants;
  for (const auto& object : array) {
    if (!object.is_object()) return std::nullopt;
    const auto id = object.find("id");
    const auto name = object.find("name");
    const auto createdAt = object.find("createdAt");
    const auto revoked = object.find("revoked");
    if (id == object.end() || !id->is_string() || name == object.end() || !name->is_string() ||
        createdAt == object.end() || !createdAt->is_number() || revoked == object.end() ||
        !revoked->is_boolean()) {
      return std::nullopt;
    }
    AssistantGrant grant{id->get<std::string>(), name->get<std::string>(),
                         fromReferenceSeconds(createdAt->get<double>()), std::nullopt, revoked->get<bool>()};
    // A missing or null lastCallAt means no call yet; another non-number makes the text
    // undecodable.
    if (const auto last = object.find("lastCallAt"); last != object.end() && !last->is_null()) {
      if (!last->is_number()) return std::nullopt;
      grant.lastCallAt = fromReferenceSeconds(last->get<double>());
    }
    grants.push_back(std::move(grant));
  }
  return grants;
}

AssistantGrant::Stored AssistantGrant::loadAll(PreferenceDomain& preferences) {
  const auto text = preferences.string(kAssistantGrantsKey);
  if (!text) return {};
  auto grants = decode(*text);
  if (!grants) return {Stored::Case::undecodable, {}};
  return {Stored::Case::list, std::move(*grants)};
}

bool AssistantGrant::saveAll(PreferenceDomain& preferences, const std::vector<AssistantGrant>& grants) {
  if (loadAll(preferences).which == Stored::Case::undecodable) return false;
  std::string text;
  try {
    text = encode(grants).dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception& e) {
    TARVO_LOG(assistants, "assistant grants not encodable, JSON error ", e.id);
    return false;  // a name that is not UTF-8
  }
  return preferences.set(kAssistantGrantsKey, text);
}

AssistantGrant AssistantGrant::create(PreferenceDomain& preferences, std::string_view name) {
  std::lock_guard lock(storeLock());
  AssistantGrant grant{newUUID(), std::string(name), storedPrecision(Clock::system().now()), std::nullopt,
                       false};
  auto grants = loadOrEmpty(preferences);
  grants.push_back(grant);
  // A size of 1 means the list was empty before, so the first grant turns the master switch on.
  // Undecodable text also loads as empty, but then saveAll returns false and the switch is left
  // alone.
  if (saveAll(preferences, grants) && grants.size() == 1) preferences.set(kAssistantsEnabledKey, true);
  return grant;
}

bool AssistantGrant::isMasterSwitchEnabled(PreferenceDomain& preferences) {
  std::lock_guard lock(storeLock());
  // A stored value wins, and one that isn't a boolean counts as off. With none stored, having any
  // grant means on, even a revoked one.
  if (preferences.value(kAssistantsEnabledKey))
    return preferences.boolean(kAssistantsEnabledKey).value_or(false);
  return !loadOrEmpty(preferences).empty();
}

void AssistantGrant::setMasterSwitchEnabled(PreferenceDomain& preferences, bool enabled) {
  std::lock_guard lock(storeLock());
  preferences.set(kAssistantsEnabledKey, enabled);
}

void AssistantGrant::revoke(PreferenceDomain& preferences, std::string_view id) {
  std::lock_guard lock(storeLock());
  auto grants = loadOrEmpty(preferences);
  const auto it = std::find_if(grants.begin(), grants.end(), [&](const auto& g) { return g.id == id; });
  if (it == grants.end()) return;
  // The entry stays in the list, so it still has its name and dates; remove is what deletes it.
  it->revoked = true;
  saveAll(preferences, grants);
}

void AssistantGrant::remove(PreferenceDomain& preferences, std::string_view id) {
  std::lock_guard lock(storeLock());
  auto grants = loadOrEmpty(preferences);
  std::erase_if(grants, [&](const auto& g) { return g.id == id; });
  saveAll(preferences, grants);
  // Both keychain items are removed even if the list held no such id.
  KeychainStore(keychain_items::assistantCredential, std::string(id)).remove();
  KeychainStore(keychain_items::formerAssistantCredential, std::string(id)).remove();
}

void AssistantGrant::recordCall(PreferenceDomain& preferences, std::string_view id, Date at) {
  std::lock_guard lock(storeLock());
  auto grants = loadOrEmpty(preferences);
  const auto it = std::find_if(grants.begin(), grants.end(), [&](const auto& g) { return g.id == id; });
  // A call for a grant removed meanwhile is dropped and does not bring the entry back.
  if (it == grants.end()) return;
  it->lastCallAt = storedPrecision(at);
  saveAll(preferences, grants);
}

}  // namespace tarvo
