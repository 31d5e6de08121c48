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

// Mac: "Include ⌘ or ⌃ — macOS blocks Option-only shortcuts."
inline constexpr std::string_view kAltOnlyShortcutRefused =
    "Include Super or Ctrl — Tarvo blocks Alt-only shortcuts.";
// Mac: "Tarvo needs Accessibility access to read the text in the app you're using. macOS will show a
// short prompt, then take you to System Settings."
inline constexpr std::string_view kAccessibilityCardBody =
    "Tarvo needs Accessibility access to read the text in the app you're using. Set up Accessibility "
    "switches on your desktop's accessibility support, which every program shares.";
// Mac: "Choose Open System Settings, then switch on Tarvo AI."
inline constexpr std::string_view kAccessibilityCardChoose =
    "Choose Set up Accessibility; Tarvo switches accessibility support on for you.";
// Mac: "If Tarvo AI is already listed but off, switch it on; if it is missing, remove and re-add it
// with the + button."
inline constexpr std::string_view kAccessibilityCardRecovery =
    "If Tarvo keeps waiting, switch on accessibility support in your desktop's settings; if it has "
    "none, install the desktop's accessibility bus (at-spi2-core) and log in again.";
// Mac: "macOS blocked Tarvo from controlling Chrome"
inline constexpr std::string_view kChromeAutomationRefused =
    "Chrome's DevTools blocked Tarvo from controlling Chrome";
// Mac: "macOS blocked Tarvo from controlling Chrome. Allow it under System Settings ▸ Privacy &
// Security ▸ Automation."
inline constexpr std::string_view kChromeAutomationRefusedGuidance =
    "Chrome's DevTools blocked Tarvo from controlling Chrome. Allow it with Chrome's start option "
    "“--remote-allow-origins”.";
// Mac: "The first time you press Check, macOS will ask whether Tarvo may control Google Chrome.
// Click Allow."
inline constexpr std::string_view kChromeCardFootnote =
    "The first time you press Check, Chrome must already be running with this option. Quit Chrome "
    "and start it this way.";
// Mac: the menu path "View", "  ▸ Developer", "    ▸ Allow JavaScript from Apple Events ✓"; here
// the start command, one part a line.
inline constexpr std::string_view kChromeCardMenuPath =
    "google-chrome\n  --remote-debugging-port=9222 ✓\n  --user-data-dir=$HOME/.config/chrome-tarvo";
// Mac: "For Gmail and LinkedIn, Chrome needs one setting on: View ▸ Developer ▸ Allow JavaScript from
// Apple Events." (the Chrome card's title and the settings page's Chrome row)
inline constexpr std::string_view kChromeCardTitle =
    "For Gmail and LinkedIn, Chrome needs one start option on: --remote-debugging-port=9222.";
// Mac: "Enable “Allow JavaScript from Apple Events” in Chrome ▸ View ▸ Developer"
inline constexpr std::string_view kChromeEnableJavaScript =
    "Enable the “remote debugging port” in Chrome's start command (--remote-debugging-port=9222)";
// Mac: "Chrome's “Allow JavaScript from Apple Events” setting is off"
inline constexpr std::string_view kChromeJavaScriptOff =
    "Chrome's \u201cremote debugging port\u201d setting is off";
// Mac: "Chrome · Allow JavaScript from Apple Events"
inline constexpr std::string_view kChromeRowTitle = "Chrome · Remote debugging port";
// Mac: "Couldn't remove your sign-in from the Keychain."
inline constexpr std::string_view kKeychainRemoveFailed = "Couldn't remove your sign-in from the keyring.";
// Mac: "Couldn't check the Keychain. Try again."
inline constexpr std::string_view kKeychainUnreadable = "Couldn't check the keyring. Try again.";
// Mac: "Couldn't save your sign-in to the Keychain."
inline constexpr std::string_view kKeychainWriteFailed = "Couldn't save your sign-in to the keyring.";
// Mac: "Open System Settings"
inline constexpr std::string_view kOpenSystemSettings = "Open Settings";
// Mac: "Option-only shortcuts are blocked by macOS."
inline constexpr std::string_view kOptionOnlyShortcutsBlocked = "Alt-only shortcuts are blocked by Tarvo.";
// Mac: "macOS version: "
inline constexpr std::string_view kOsVersionLabel = "Linux version: ";
// Mac: "Open System Settings again" (a press again does what "Set up Accessibility" did)
inline constexpr std::string_view kOpenSystemSettingsAgain = "Set up Accessibility again";
// Mac: "In System Settings, turn on Tarvo AI" (the switch is the desktop's, not one per application)
inline constexpr std::string_view kPermissionSwitchHint = "Set up Accessibility switches on accessibility support";
// Mac: "Tarvo AI"
inline constexpr std::string_view kPermissionSwitchName = "Accessibility support";
// Mac: "Stored only on this Mac. Older captures are deleted the next time Tarvo launches or captures."
inline constexpr std::string_view kRetentionNote =
    "Stored only on this computer. Older captures are deleted the next time Tarvo launches or captures.";
// Mac: "For the few screens Tarvo can't read as text. Uses macOS Screen Recording. No picture is saved."
inline constexpr std::string_view kScreenImagesNote =
    "For the few screens Tarvo can't read as text. Uses the desktop's screen capture. No picture is saved.";
// Mac: "Most screens Tarvo reads as text. A few, like some app windows and images, it has to look at.
// Allow Screen Recording so it can. Tarvo takes one picture of the window you pressed on, reads it,
// and throws it away."
inline constexpr std::string_view kScreenRecordingCardBody =
    "Most screens Tarvo reads as text. A few, like some app windows and images, it has to look at. "
    "Allow screen capture so it can. Tarvo takes one picture of the window you pressed on, reads "
    "it, and throws it away.";
// Mac: "Choose Open System Settings, then switch on Tarvo AI. macOS may ask you to quit and reopen
// Tarvo AI."
inline constexpr std::string_view kScreenRecordingCardFootnote =
    "Choose Open Settings, then switch on Tarvo AI. Your desktop may ask you to quit and reopen "
    "Tarvo AI.";
// Mac: "Screen Recording is off in System Settings, so screens that can't be read as text are skipped."
inline constexpr std::string_view kScreenRecordingOffWarning =
    "Screen Recording is off in Settings, so screens that can't be read as text are skipped.";
// Mac: "Show in Dock" (recorded only: the desktop's task bar always lists open windows)
inline constexpr std::string_view kShowInDock = "Show in the dock";
// Mac: "Words are estimated from the length of each capture. Time saved assumes 30 seconds per
// capture — the selecting, copying, switching and explaining you skipped. Counted on this Mac only;
// never sent anywhere."
inline constexpr std::string_view kUsageExplanation =
    "Words are estimated from the length of each capture. Time saved assumes 30 seconds per capture — the "
    "selecting, copying, switching and explaining you skipped. Counted on this computer only; never sent "
    "anywhere.";

// Mac: "The picture goes from this Mac to the assistant over the local connection. Tarvo AI's
// server never sees it."
inline constexpr std::string_view kWindowPictureCaption =
    "The picture goes from this computer to the assistant over the local connection. Tarvo AI's server "
    "never sees it.";

}  // namespace tarvo::platformtexts
