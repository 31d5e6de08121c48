#pragma once
// Approved assistants: the grant list kept as JSON text in the preferences, the master switch,
// the token generator and the token items in the secrets store. Every read-modify-write of the
// list or the switch runs under one process-wide lock.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "support/Types.h"

namespace tarvo {

class PreferenceDomain;

inline constexpr std::string_view kAssistantGrantsKey = "mcpAssistantGrants";
inline constexpr std::string_view kAssistantsEnabledKey = "mcpAssistantsEnabled";

struct AssistantGrant {
  std::string id;  // upper-case UUID; also the account of the token item
  std::string name;
  Date createdAt;
  std::optional<Date> lastCallAt;
  bool revoked = false;

  bool operator==(const AssistantGrant&) const = default;

  // What reading the stored list gives.
  struct Stored {
    enum class Case { absent, undecodable, list };
    Case which = Case::absent;
    std::vector<AssistantGrant> grants;  // empty unless the case is list
  };

  // 32 secure random bytes in URL-safe base64 without padding (43 characters); none when the
  // system's random source fails (a token is never made from anything else).
  static std::optional<std::string> generateToken();

  // Each of the following reads and writes the list and the switch in `preferences`.

  // Appends a new grant; the first grant of an empty list also turns the master switch on.
  // The grant is returned even when the list could not be saved.
  static AssistantGrant create(PreferenceDomain& preferences, std::string_view name);
  static bool isMasterSwitchEnabled(PreferenceDomain& preferences);
  static void setMasterSwitchEnabled(PreferenceDomain& preferences, bool enabled);
  // Marks the first grant with this id revoked; its token item stays.
  static void revoke(PreferenceDomain& preferences, std::string_view id);
  // Drops every grant with this id and deletes its token items (current and former service).
  static void remove(PreferenceDomain& preferences, std::string_view id);
  // Sets the first matching grant's last call time.
  static void recordCall(PreferenceDomain& preferences, std::string_view id, Date at);

  // The store lock; loadAll and saveAll must only be called with it held.
  static std::mutex& storeLock();
  static Stored loadAll(PreferenceDomain& preferences);
  // Refuses (false) to overwrite a stored list that does not decode.
  static bool saveAll(PreferenceDomain& preferences, const std::vector<AssistantGrant>& grants);

  // The stored form: an array of objects with dates as seconds since 2001-01-01 UTC.
  static nlohmann::json encode(const std::vector<AssistantGrant>& grants);
  static std::optional<std::vector<AssistantGrant>> decode(std::string_view text);
  // A date as the stored form keeps it, so a saved grant reads back equal.
  static Date storedPrecision(Date date);
};

}  // namespace tarvo
