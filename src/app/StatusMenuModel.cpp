/*
 * Turns current values into the tray menu's item list, and supplies the main menu's table and the
 * texts that go with them. Nothing is kept between calls: a changed shortcut, account or capture
 * line shows up by building the list again. Items carry an action id for whoever handles the
 * click, while information lines have none and are disabled.
 */
#include "app/StatusMenuModel.h"

#include "support/PlatformTexts.h"

namespace tarvo {

using statusitem::MenuItem;

namespace {

MenuItem action(std::string_view id, std::string title, bool enabled = true) {
  MenuItem item;
  item.id = std::string(id);
  item.title = std::move(title);
  item.enabled = enabled;
  return item;
}

MenuItem line(std::string title) {
  MenuItem item;
  item.title = std::move(title);
  item.enabled = false;
  return item;
}

}  // namespace

// Without a shortcut the title reads "Capture now Not set".
std::string captureMenuTitle(const std::optional<std::string>& shortcut) {
  return "Capture now " + shortcut.value_or("Not set");
}

std::string pasteLastMenuTitle(const std::optional<std::string>& shortcut) {
  return "Paste last capture " + shortcut.value_or("Not set");
}

std::string updateMenuTitle(const std::string& version) {
  return "Download Tarvo AI " + version + "\u2026";
}

std::string updateAvailableText(const std::string& version) {
  return "Tarvo AI " + version + " is available.";
}

// The order of the pushes is the contract with `StatusMenuIndex`: "Help" is the eleventh push and
// must stay at index 10. Adding, moving or leaving out an item, separators included, means
// changing those constants too.
std::vector<MenuItem> statusMenuItems(const StatusMenuValues& values) {
  std::vector<MenuItem> items;
  items.push_back(line(values.lastCaptureLine));
  items.push_back(MenuItem::separator());
  items.push_back(action(StatusMenuAction::captureNow, captureMenuTitle(values.captureShortcut)));
  items.push_back(action(StatusMenuAction::pasteLast, pasteLastMenuTitle(values.pasteLastShortcut)));
  items.push_back(MenuItem::separator());
  items.push_back(action(StatusMenuAction::openHub, "Open Tarvo\u2026"));
  items.push_back(action(StatusMenuAction::openSettings, "Settings\u2026"));
  items.push_back(
      action(StatusMenuAction::checkForUpdates, "Check for Updates\u2026", values.canCheckForUpdates));
  // Pushed even while hidden and without a title, so the items after it keep their indices when an
  // update appears.
  MenuItem update = action(StatusMenuAction::openUpdate, "");
  update.hidden = true;
  items.push_back(update);
  items.push_back(MenuItem::separator());
  items.push_back(action(StatusMenuAction::openHelp, "Help"));
  // Also a hidden placeholder, holding index 11 for the Chrome hint.
  MenuItem hint = line("");
  hint.hidden = true;
  items.push_back(hint);
  items.push_back(MenuItem::separator());
  items.push_back(action(StatusMenuAction::openAccount, values.account.title, values.account.enabled));
  items.push_back(MenuItem::separator());
  MenuItem quit = action(StatusMenuAction::quit, "Quit");
  quit.shortcut = "Ctrl+Q";
  items.push_back(quit);
  return items;
}

// Edit actions are invoked by name on the focused widget, so "selectAll" and its neighbours must
// match Qt's method names exactly. An entry with an empty title is a separator.
std::vector<MainMenuSection> mainMenuModel() {
  return {
      {"", {{"About Tarvo AI", "about", ""}, {"", "", ""}, {"Quit Tarvo", "quit", "Ctrl+Q"}}},
      {"Edit",
       {{"Undo", "undo", "Ctrl+Z"},
        {"Redo", "redo", "Ctrl+Shift+Z"},
        {"", "", ""},
        {"Cut", "cut", "Ctrl+X"},
        {"Copy", "copy", "Ctrl+C"},
        {"Paste", "paste", "Ctrl+V"},
        {"Select All", "selectAll", "Ctrl+A"}}},
      {"Window", {{"Close", "close", "Ctrl+W"}}},
  };
}

// Matches by substring, so a note may carry more text around the guidance. The first test includes
// the curly opening quote; a plain "Allow" is not enough.
bool isChromeHintNote(std::string_view note) {
  if (note.find("Allow \u201c") != std::string_view::npos) return true;
  if (note.find("Apple Events") != std::string_view::npos) return true;
  // The Linux wordings of the same guidance name Chrome's start options instead.
  for (std::string_view text : {platformtexts::kChromeEnableJavaScript, platformtexts::kChromeJavaScriptOff,
                                platformtexts::kChromeAutomationRefused})
    if (note.find(text) != std::string_view::npos) return true;
  return false;
}

}  // namespace tarvo
