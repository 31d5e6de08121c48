/*
 * Keeps the Chrome readiness state in the preferences as text. Saving writes the raw text and
 * loading parses it, falling back to notChecked for whatever it cannot recognise, so callers get a
 * usable state without handling errors.
 */
#include "core/ChromeReadinessState.h"

#include <nlohmann/json.hpp>

#include "platform/prefs/Preferences.h"

namespace tarvo {

std::string_view rawValue(ChromeReadinessState state) {
  switch (state) {
    case ChromeReadinessState::notChecked:
      return "notChecked";
    case ChromeReadinessState::notSetUp:
      return "notSetUp";
    case ChromeReadinessState::ready:
      return "ready";
  }
  return "notChecked";
}

std::optional<ChromeReadinessState> chromeReadinessStateFromRawValue(std::string_view raw) {
  if (raw == "notChecked") return ChromeReadinessState::notChecked;
  if (raw == "notSetUp") return ChromeReadinessState::notSetUp;
  if (raw == "ready") return ChromeReadinessState::ready;
  return std::nullopt;
}

ChromeReadinessState loadChromeReadinessState(PreferenceDomain& preferences) {
  std::optional<std::string> stored = preferences.string(kChromeReadinessStateKey);
  if (!stored) return ChromeReadinessState::notChecked;
  // Matching is case-sensitive: a stored "Ready" parses to none and so loads as notChecked.
  return chromeReadinessStateFromRawValue(*stored).value_or(ChromeReadinessState::notChecked);
}

void saveChromeReadinessState(PreferenceDomain& preferences, ChromeReadinessState state) {
  // notChecked is stored as text too, not by removing the key. The result of set is dropped.
  preferences.set(kChromeReadinessStateKey, std::string(rawValue(state)));
}

}  // namespace tarvo
