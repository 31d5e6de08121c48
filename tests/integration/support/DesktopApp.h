#pragma once
// The real tarvo-ai on the headless desktop: a fresh Library in HOME, the application started and
// waited for, the Hub opened from the tray menu (trayer as the tray host) or by a second start, and
// a section chosen in its sidebar with the pointer; the X11 clipboard read and set with xclip.
// Test-only.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../ax/ChildProcess.h"
#include "../ax/DesktopTestSupport.h"
#include "AtspiDriver.h"
#include "Polling.h"
#include "support/testing/CommandOutput.h"

namespace tarvo::testing {

std::filesystem::path home();
std::filesystem::path preferencesFile();
std::filesystem::path timingsFile();

// The timings log's rows, its header left out.
std::vector<std::string> timingRows();

// No preferences, logs or captures left by an earlier test: a first start.
void removeLibrary();

// A fresh Library whose preferences say set-up is done, so a start shows no set-up window.
void resetLibraryPastSetUp();

// Qt serves its accessibility tree without a screen reader running.
void serveAccessibilityTree();

// tarvo-ai started and waited for until it says it is running; a test failure when it does not.
std::unique_ptr<ChildProcess> startTarvo();

// A second start with `args`, handed over to the running instance: with none it opens the Hub.
void startAgain(const std::vector<std::string>& args = {});

// Clicks the middle of `node` with the pointer, as a user would; `what` names it in failures.
// A window the window manager has not placed yet can report no size or a place off the screen
// (xdotool takes a negative coordinate for an option), so the place is polled for first.
bool clickCentre(AtspiDriver& driver, const AtspiDriver::Node& node, const std::string& what);

// Clicks the middle of the Hub's sidebar row `name`, as a user would.
bool openSection(AtspiDriver& driver, const AtspiDriver::Node& root, const QString& name);

// trayer as the desktop's tray host: an XEmbed system tray in a panel at the top right of the
// screen. Start it before tarvo-ai, whose icon then goes into the panel; it stops with the test.
class TrayHost {
 public:
  // The WM_CLASS of the panel that holds the embedded icons, as xwininfo shows it.
  static constexpr const char* kPanelClass = R"(("panel" "trayer"))";

  TrayHost();
  bool ready() const { return ready_; }

 private:
  ChildProcess process_;
  bool ready_ = false;
};

// Where tarvo-ai's icon shows on the screen, once it is embedded in the tray host's panel.
std::optional<QRect> trayIconPlace();

// The menu item an application last reported focused, from a dbus-monitor of the accessibility
// bus's focus events: a popup menu is not among the application's children, so its items are
// found through the one the keyboard highlights.
std::optional<AtspiDriver::Node> lastFocused(const std::string& events);

// Clicks tarvo-ai's icon in the tray host's panel and then the menu item `item` ("Open Tarvo…",
// "Settings…") with the pointer, as a user would.
bool openFromTrayMenu(AtspiDriver& driver, const QString& item);

// A text file for the test window to show, long enough to be read as its content, ending in the
// marker "zebra42".
std::filesystem::path writeFieldNotes();

std::string clipboardText();

// xclip keeps serving in the background: its output must not hold our pipe open. `fixedText` is
// a printf format: no quotes, no percent signs.
void setClipboardText(const std::string& fixedText);

}  // namespace tarvo::testing
