#pragma once
// The status menu as plain data: sixteen items in a fixed order, built from the values the
// delegate reads when the menu is made or opened. The tray backend mirrors the list. The update
// line below "Check for Updates…" stays hidden until a check finds a newer version.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/StatusMenuLines.h"
#include "platform/statusitem/StatusItem.h"

namespace tarvo {

namespace StatusMenuIndex {
inline constexpr std::size_t lastCapture = 0;
inline constexpr std::size_t captureNow = 2;
inline constexpr std::size_t pasteLast = 3;
inline constexpr std::size_t openHub = 5;
inline constexpr std::size_t settings = 6;
inline constexpr std::size_t checkForUpdates = 7;
inline constexpr std::size_t updateAvailable = 8;
inline constexpr std::size_t help = 10;
inline constexpr std::size_t chromeHint = 11;
inline constexpr std::size_t account = 13;
inline constexpr std::size_t quit = 15;
inline constexpr std::size_t count = 16;
}  // namespace StatusMenuIndex

namespace StatusMenuAction {
inline constexpr std::string_view captureNow = "captureNow";
inline constexpr std::string_view pasteLast = "pasteLast";
inline constexpr std::string_view openHub = "openHub";
inline constexpr std::string_view openSettings = "openSettings";
inline constexpr std::string_view checkForUpdates = "checkForUpdates";
inline constexpr std::string_view openUpdate = "openUpdate";
inline constexpr std::string_view openHelp = "openHelp";
inline constexpr std::string_view openAccount = "openAccount";
inline constexpr std::string_view quit = "quit";
}  // namespace StatusMenuAction

struct StatusMenuValues {
  std::string lastCaptureLine = "No captures yet";
  std::optional<std::string> captureShortcut;    // display text; none when not set
  std::optional<std::string> pasteLastShortcut;  // display text; none when not set
  bool canCheckForUpdates = false;
  MenuStatus::AccountItem account{"Signed out", true};
};

// "Capture now " + the shortcut's display text or "Not set".
std::string captureMenuTitle(const std::optional<std::string>& shortcut);
std::string pasteLastMenuTitle(const std::optional<std::string>& shortcut);
// The update line and the notification of a newer version found by a check.
std::string updateMenuTitle(const std::string& version);
std::string updateAvailableText(const std::string& version);

std::vector<statusitem::MenuItem> statusMenuItems(const StatusMenuValues& values);

// The Linux main menu: three submenus with Ctrl in place of Command.
struct MainMenuEntry {
  std::string title;   // empty: a separator
  std::string action;  // "about", "quit", "undo", "redo", "cut", "copy", "paste", "selectAll", "close"
  std::string shortcut;
  bool operator==(const MainMenuEntry&) const = default;
};
struct MainMenuSection {
  std::string title;  // empty for the application menu
  std::vector<MainMenuEntry> entries;
};
std::vector<MainMenuSection> mainMenuModel();

// Whether a Chrome reader note asks the user to change a Chrome setting (the hint line shows it).
bool isChromeHintNote(std::string_view note);

}  // namespace tarvo
