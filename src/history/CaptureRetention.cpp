/*
 * Converts the retention setting between its enumeration, its stored text and a window in seconds.
 * Writing uses the same three texts that reading accepts, so a stored value comes back unchanged.
 */
#include "history/CaptureRetention.h"

#include <nlohmann/json.hpp>
#include <string>

#include "platform/prefs/Preferences.h"

namespace tarvo {

std::string_view CaptureRetention::rawValue() const {
  switch (value_) {
    case off:
      return "off";
    case sevenDays:
      return "7d";
    case twentyFourHours:
      break;
  }
  // Reached by twentyFourHours through the break, and by a value outside the enumeration.
  return "24h";
}

std::optional<CaptureRetention> CaptureRetention::fromRawValue(std::string_view raw) {
  if (raw == "off") return CaptureRetention(off);
  if (raw == "24h") return CaptureRetention(twentyFourHours);
  if (raw == "7d") return CaptureRetention(sevenDays);
  return std::nullopt;
}

std::optional<std::int64_t> CaptureRetention::windowSeconds() const {
  switch (value_) {
    case off:
      return std::nullopt;
    case sevenDays:
      // 7 days of 86,400 seconds each.
      return 604'800;
    case twentyFourHours:
      break;
  }
  return 86'400;
}

CaptureRetention CaptureRetention::current(PreferenceDomain& preferences) {
  auto raw = preferences.string(kPreferenceKey);
  if (!raw) return twentyFourHours;
  // The fallback is not written back, so an unknown text stays in the preferences.
  return fromRawValue(*raw).value_or(twentyFourHours);
}

void CaptureRetention::setCurrent(PreferenceDomain& preferences, CaptureRetention retention) {
  preferences.set(kPreferenceKey, std::string(retention.rawValue()));
}

}  // namespace tarvo
