#pragma once
// The permission cards the home and settings pages show as sheets.
#include <optional>
#include <string_view>

namespace tarvo {

enum class PermissionCard { screenRecording, chrome };

inline std::string_view rawValue(PermissionCard card) {
  return card == PermissionCard::screenRecording ? "screenRecording" : "chrome";
}

inline std::optional<PermissionCard> permissionCardFromRawValue(std::string_view raw) {
  if (raw == "screenRecording") return PermissionCard::screenRecording;
  if (raw == "chrome") return PermissionCard::chrome;
  return std::nullopt;
}

}  // namespace tarvo
