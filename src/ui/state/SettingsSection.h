/*
 * Gives each section a stable text name and turns such a name back into its section by searching
 * the list. A new section therefore needs an enumerator, an array entry and a switch case.
 */
#pragma once
// The settings page's sections, in page order; the Hub's pending scroll target.
#include <array>
#include <optional>
#include <string_view>

namespace tarvo {

enum class SettingsSection { hotkey, account, assistants, chrome, permissions, general, diagnostics };

inline constexpr std::array<SettingsSection, 7> kAllSettingsSections = {
    SettingsSection::hotkey,     SettingsSection::account,     SettingsSection::assistants,
    SettingsSection::chrome,     SettingsSection::permissions, SettingsSection::general,
    SettingsSection::diagnostics};

inline std::string_view rawValue(SettingsSection s) {
  switch (s) {
    case SettingsSection::hotkey:
      return "hotkey";
    case SettingsSection::account:
      return "account";
    case SettingsSection::assistants:
      return "assistants";
    case SettingsSection::chrome:
      return "chrome";
    case SettingsSection::permissions:
      return "permissions";
    case SettingsSection::general:
      return "general";
    case SettingsSection::diagnostics:
      return "diagnostics";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "hotkey";
}

inline std::optional<SettingsSection> settingsSectionFromRawValue(std::string_view raw) {
  // The match is exact and case-sensitive: "chrome" gives its section, "Chrome" or an empty string
  // gives none.
  for (auto s : kAllSettingsSections)
    if (rawValue(s) == raw) return s;
  return std::nullopt;
}

}  // namespace tarvo
