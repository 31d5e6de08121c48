#pragma once
// A framing failure reduced to what the user is told, from a live failure or from the status
// token a timings row kept.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/FramingError.h"

namespace tarvo {

enum class RelayCause {
  signedOut,
  keychainUnreadable,
  sessionRefused,
  dailyQuota,
  burst,
  spendCeiling,
  upstreamProblem,
  offline,
  other
};

enum class PressFlash { success, warning };

// URL error codes that mean the relay could not be reached at all.
const std::set<std::int64_t>& offlineURLErrorCodes();

RelayCause relayCause(const FramingError& error, const std::optional<std::string>& reason = std::nullopt);
std::optional<RelayCause> relayCause(std::string_view statusCode);

struct RelayRow {
  bool pastes = false;
  PressFlash flash = PressFlash::warning;
  std::string lead;
  std::optional<std::string> note;
  bool linksToAccount = false;

  static RelayRow forCause(RelayCause cause);
  friend bool operator==(const RelayRow&, const RelayRow&) = default;
};

}  // namespace tarvo
