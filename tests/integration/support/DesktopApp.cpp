/*
 * Runs the desktop application from outside, through its files under HOME, shell tools and the
 * accessibility bus. The Library folder and the environment have to be prepared before the
 * application starts. Clicks share one path: a rectangle is found by polling, its centre becomes
 * an xdotool command, and a shell runs it. The tray route adds a step, because the menu is reached
 * through the item that the keyboard highlights. Helpers that return bool give false on failure
 * and do not end the test, so the caller has to check.
 */
#include "DesktopApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace tarvo::testing {

std::filesystem::path home() {
  return std::filesystem::path(std::getenv("HOME"));
}

std::filesystem::path preferencesFile() {
  return home() / "Library/Preferences/com.tarvoai.mac.json";
}

std::filesystem::path timingsFile() {
  return home() / "Library/Logs/Tarvo/timings.csv";
}

// A log that does not exist yet gives no rows, because the first getline fails on the unopened
// stream.
std::vector<std::string> timingRows() {
  std::vector<std::string> rows;
  std::ifstream in(timingsFile());
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && !line.starts_with("ts,")) rows.push_back(line);
  return rows;
}

// With the error_code overload, a Library that is already gone is no failure and nothing is
// thrown.
void removeLibrary() {
  std::error_code ec;
  std::filesystem::remove_all(home() / "Library", ec);
}

void resetLibraryPastSetUp() {
  removeLibrary();
  std::filesystem::create_directories(home() / "Library/Preferences");
  std::filesystem::permissions(home() / "Library/Preferences", std::filesystem::perms::owner_all);
  // The temporary stream closes at the end of this statement, so the preferences are written out
  // before a caller starts the application.
  std::ofstream(preferencesFile()) << R"({"onboardingComplete": true})";
}

// Call it before startTarvo: the variable has to be in the environment that the new process
// inherits.
void serveAccessibilityTree() {
  setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
}

std::unique_ptr<ChildProcess> startTarvo() {
  auto app = std::make_unique<ChildProcess>(buildBinary("tarvo-ai"), std::vector<std::string>{});
  // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT; the process is
  // handed back even when the line never came.
  EXPECT_TRUE(app->waitForLine("tarvo-ai: running", 30)) << app->output();
  return app;
}

void startAgain(const std::vector<std::string>& args) {
  ChildProcess second(buildBinary("tarvo-ai"), args);
  EXPECT_TRUE(second.waitForExit(20).has_value()) << "the second start did not hand over";
}

namespace {

// Builds the command only; clickCentre and openFromTrayMenu run it. For the place (120, 45) it
// looks for "X=120", a line break, "Y=45" and a line break; the last break keeps 45 from matching
// 450.
std::string clickCommand(const QPoint& place) {
  const std::string x = std::to_string(place.x());
  const std::string y = std::to_string(place.y());
  // `mousemove --sync` waits for the pointer to move, and where it already is, waits 15 s for
  // nothing (the second click on the same row of a window).
  const bool there = anyCommandOutput("xdotool getmouselocation --shell").find("X=" + x + "\nY=" + y + "\n") !=
                     std::string::npos;
  return there ? "xdotool click 1" : "xdotool mousemove --sync " + x + " " + y + " click 1";
}

}  // namespace

bool clickCentre(AtspiDriver& driver, const AtspiDriver::Node& node, const std::string& what) {
  // Kept outside the lambda so that the failure message can show the last rectangle seen.
  std::optional<QRect> where;
  const bool placed = waitUntil(
      [&] {
        where = driver.extents(node);
        return where && where->width() > 0 && where->height() > 0 && where->center().x() >= 0 &&
               where->center().y() >= 0;
      },
      10);
  if (!placed) {
    ADD_FAILURE() << what << " has no place on the screen: "
                  << (where ? std::to_string(where->x()) + "," + std::to_string(where->y()) + " " +
                                  std::to_string(where->width()) + "x" + std::to_string(where->height())
                            : std::string("no extents"));
    return false;
  }
  const std::string command = clickCommand(where->center());
  // The shell echoes "clicked" only if xdotool succeeded, and 2>&1 brings its error text into the
  // failure message.
  const std::string out = anyCommandOutput(command + " 2>&1 && echo clicked");
  if (out.find("clicked") != std::string::npos) return true;
  ADD_FAILURE() << what << ": `" << command << "` failed: " << out;
  return false;
}

bool openSection(AtspiDriver& driver, const AtspiDriver::Node& root, const QString& name) {
  auto row = driver.find(root, QStringLiteral("list item"), name, 20);
  if (!row) {
    // The count tells a window that shows nothing from one that merely lacks this row.
    ADD_FAILURE() << "no sidebar row " << name.toStdString()
                  << "; texts shown: " << driver.texts(root).size();
    return false;
  }
  return clickCentre(driver, *row, "the sidebar row " + name.toStdString());
}

// Starts the panel, then waits up to 10 s for its window class in the X window tree. A panel that
// never shows records no failure here, so the test has to check ready().
TrayHost::TrayHost()
    : process_("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200",
                          "--height", "32", "--SetDockType", "true", "--transparent", "false"}) {
  ready_ = waitUntil(
      [] {
        return anyCommandOutput("xwininfo -root -tree 2>/dev/null").find(kPanelClass) != std::string::npos;
      },
      10);
}

// xwininfo indents child windows below their parent, so the icon is looked for only among the
// lines after the panel's that are indented deeper.
std::optional<QRect> trayIconPlace() {
  std::istringstream tree(anyCommandOutput("xwininfo -root -tree 2>/dev/null"));
  // "0x600006 "Tarvo AI": ("tarvo-ai" "Tarvo AI")  22x30+0+0  +1257+1": size, then place on the root.
  static const std::regex place(R"((\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+))");
  std::string line;
  // npos means that the panel's line has not come yet.
  std::size_t panelIndent = std::string::npos;
  while (std::getline(tree, line)) {
    const std::size_t indent = line.find_first_not_of(' ');
    if (line.find(TrayHost::kPanelClass) != std::string::npos) {
      panelIndent = indent;
      continue;
    }
    if (panelIndent == std::string::npos || indent == std::string::npos) continue;
    if (indent <= panelIndent) break;  // past the panel's windows
    std::smatch m;
    // Groups 1 and 2 are the size, 3 and 4 the place on the root, so the sample line above gives
    // QRect(1257, 1, 22, 30).
    if (line.find(R"(("tarvo-ai")") != std::string::npos && std::regex_search(line, m, place))
      return QRect(std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[1]), std::stoi(m[2]));
  }
  return std::nullopt;
}

// Only "focused" with the value 1 matches, so an item losing the focus is passed over. Each later
// match replaces the earlier one, and sender and path together make the node.
std::optional<AtspiDriver::Node> lastFocused(const std::string& events) {
  static const std::regex focused(
      R"(sender=(\S+) .*path=(\S+); interface=org\.a11y\.atspi\.Event\.Object; member=StateChanged\n\s*string "focused"\n\s*int32 1\n)");
  std::optional<AtspiDriver::Node> last;
  for (auto it = std::sregex_iterator(events.begin(), events.end(), focused); it != std::sregex_iterator();
       ++it)
    last = AtspiDriver::Node{QString::fromStdString((*it)[1]), QString::fromStdString((*it)[2])};
  return last;
}

bool openFromTrayMenu(AtspiDriver& driver, const QString& item) {
  std::optional<QRect> icon;
  if (!waitUntil([&] { return (icon = trayIconPlace()).has_value(); }, 30)) {
    ADD_FAILURE() << "tarvo-ai's icon is not in the tray host's panel";
    return false;
  }
  if (!driver.registerEvent(QStringLiteral("object:state-changed:focused"))) {
    ADD_FAILURE() << "the accessibility registry takes no focus events";
    return false;
  }
  // Started before the click and the key presses, so that it is listening when the highlight
  // events come.
  ChildProcess monitor("dbus-monitor",
                       {"--address", driver.address().toStdString(),
                        "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged'"});
  if (!commandOutput(clickCommand(icon->center()))) return false;
  // Each Down highlights the next item, reported once the application has heard of the
  // registration above.
  std::optional<AtspiDriver::Node> highlighted;
  // The result is not needed: `highlighted` stays empty if no event came within 20 s. Down is
  // pressed anew on each round, so an event missed early on does no harm.
  waitUntil(
      [&] {
        anyCommandOutput("xdotool key Down");
        return (highlighted = lastFocused(monitor.output(0.2))).has_value();
      },
      20);
  // The highlighted item's parent is the menu, which is where the wanted entry is searched for. A
  // missing highlight, parent or entry all end in the one failure below.
  std::optional<AtspiDriver::Node> menu = highlighted ? driver.parent(*highlighted) : std::nullopt;
  std::optional<AtspiDriver::Node> entry =
      menu ? driver.find(*menu, QStringLiteral("menu item"), item, 5) : std::nullopt;
  if (!entry) {
    ADD_FAILURE() << "the tray menu shows no item " << item.toStdString();
    return false;
  }
  return clickCentre(driver, *entry, "the tray menu item " + item.toStdString());
}

std::filesystem::path writeFieldNotes() {
  const std::filesystem::path notes = home() / "notes.txt";
  std::ofstream(notes) << "Field notes from the test window. This text is long enough for the accessibility "
                          "reader to take it as the window's content, and it ends with a marker: zebra42.\n";
  return notes;
}

// Error text is dropped, so it cannot be taken for clipboard content.
std::string clipboardText() {
  return anyCommandOutput("xclip -o -selection clipboard 2>/dev/null");
}

// As printf reads the text, a backslash followed by n in it reaches the clipboard as a line break.
void setClipboardText(const std::string& fixedText) {
  anyCommandOutput("printf '" + fixedText + "' | xclip -selection clipboard -i >/dev/null 2>&1");
}

}  // namespace tarvo::testing
