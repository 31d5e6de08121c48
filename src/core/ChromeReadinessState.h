#pragma once
// What the user last found out about Chrome's permission to run our page script, kept in the
// preferences under "chromeReadinessState".
#include <optional>
#include <string_view>

namespace tarvo {

class PreferenceDomain;

enum class ChromeReadinessState { notChecked, notSetUp, ready };

inline constexpr std::string_view kChromeReadinessStateKey = "chromeReadinessState";

// "notChecked", "notSetUp", "ready".
std::string_view rawValue(ChromeReadinessState state);
std::optional<ChromeReadinessState> chromeReadinessStateFromRawValue(std::string_view raw);

// Missing, non-text or unknown values load as notChecked; save never reports a failure.
ChromeReadinessState loadChromeReadinessState(PreferenceDomain& preferences);
void saveChromeReadinessState(PreferenceDomain& preferences, ChromeReadinessState state);

}  // namespace tarvo
