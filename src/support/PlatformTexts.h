#pragma once
// Texts that name a Mac-only place, setting or key get the Linux build's own equivalent here,
// worded as close to the original as the meaning allows, so every such change is visible in
// one place. Each entry keeps the Mac wording in a comment beside it:
//
//   inline constexpr std::string_view kExample = "Open Settings ▸ Accessibility";  // Mac: "Open System
//   Settings ▸ Privacy & Security"
//
// Add entries in alphabetical order of their names.
#include <string_view>

namespace tarvo::platformtexts {

// Mac: "macOS blocked Tarvo from controlling Chrome"
inline constexpr std::string_view kChromeAutomationRefused =
    "Chrome's DevTools blocked Tarvo from controlling Chrome";
// Mac: "macOS blocked Tarvo from controlling Chrome. Allow it under System Settings ▸ Privacy &
// Security ▸ Automation."
inline constexpr std::string_view kChromeAutomationRefusedGuidance =
    "Chrome's DevTools blocked Tarvo from controlling Chrome. Allow it with Chrome's start option "
    "“--remote-allow-origins”.";
// Mac: "Enable “Allow JavaScript from Apple Events” in Chrome ▸ View ▸ Developer"
inline constexpr std::string_view kChromeEnableJavaScript =
    "Enable the “remote debugging port” in Chrome's start command (--remote-debugging-port=9222)";
// Mac: "Chrome's “Allow JavaScript from Apple Events” setting is off"
inline constexpr std::string_view kChromeJavaScriptOff =
    "Chrome's \u201cremote debugging port\u201d setting is off";
// Mac: "Couldn't check the Keychain. Try again."
inline constexpr std::string_view kKeychainUnreadable = "Couldn't check the keyring. Try again.";
// Mac: "Couldn't save your sign-in to the Keychain."
inline constexpr std::string_view kKeychainWriteFailed = "Couldn't save your sign-in to the keyring.";
// Mac: "Open System Settings"
inline constexpr std::string_view kOpenSystemSettings = "Open Settings";
// Mac: "macOS version: "
inline constexpr std::string_view kOsVersionLabel = "Linux version: ";
// Mac: "In System Settings, turn on Tarvo AI"
inline constexpr std::string_view kPermissionSwitchHint = "In Settings, turn on Tarvo AI";
// Mac: "Words are estimated from the length of each capture. Time saved assumes 30 seconds per
// capture — the selecting, copying, switching and explaining you skipped. Counted on this Mac only;
// never sent anywhere."
inline constexpr std::string_view kUsageExplanation =
    "Words are estimated from the length of each capture. Time saved assumes 30 seconds per capture — the "
    "selecting, copying, switching and explaining you skipped. Counted on this computer only; never sent "
    "anywhere.";

}  // namespace tarvo::platformtexts
