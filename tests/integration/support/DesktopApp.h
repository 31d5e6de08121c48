#pragma once
// The real tarvo-ai on the headless desktop: a fresh Library in HOME, the application started and
// waited for, the Hub opened by a second start (the desktop has no tray host) and a section chosen
// in its sidebar with the pointer; the X11 clipboard read and set with xclip. Test-only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../ax/ChildProcess.h"
#include "../ax/DesktopTestSupport.h"
#include "AtspiDriver.h"
#include "support/testing/CommandOutput.h"

namespace tarvo::testing {

inline std::filesystem::path home() {
  return std::filesystem::path(std::getenv("HOME"));
}

inline std::filesystem::path preferencesFile() {
  return home() / "Library/Preferences/com.tarvoai.mac.json";
}

inline std::filesystem::path timingsFile() {
  return home() / "Library/Logs/Tarvo/timings.csv";
}

// The timings log's rows, its header left out.
inline std::vector<std::string> timingRows() {
  std::vector<std::string> rows;
  std::ifstream in(timingsFile());
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && !line.starts_with("ts,")) rows.push_back(line);
  return rows;
}

// No preferences, logs or captures left by an earlier test: a first start.
inline void removeLibrary() {
  std::error_code ec;
  std::filesystem::remove_all(home() / "Library", ec);
}

// A fresh Library whose preferences say set-up is done, so a start shows no set-up window.
inline void resetLibraryPastSetUp() {
  removeLibrary();
  std::filesystem::create_directories(home() / "Library/Preferences");
  std::filesystem::permissions(home() / "Library/Preferences", std::filesystem::perms::owner_all);
  std::ofstream(preferencesFile()) << R"({"onboardingComplete": true})";
}

// Qt serves its accessibility tree without a screen reader running.
inline void serveAccessibilityTree() {
  setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
}

// tarvo-ai started and waited for until it says it is running; a test failure when it does not.
inline std::unique_ptr<ChildProcess> startTarvo() {
  auto app = std::make_unique<ChildProcess>(buildBinary("tarvo-ai"), std::vector<std::string>{});
  EXPECT_TRUE(app->waitForLine("tarvo-ai: running", 30)) << app->output();
  return app;
}

// A second start with `args`, handed over to the running instance: with none it opens the Hub.
inline void startAgain(const std::vector<std::string>& args = {}) {
  ChildProcess second(buildBinary("tarvo-ai"), args);
  EXPECT_TRUE(second.waitForExit(20).has_value()) << "the second start did not hand over";
}

// Clicks the middle of the Hub's sidebar row `name`, as a user would.
inline bool openSection(AtspiDriver& driver, const AtspiDriver::Node& root, const QString& name) {
  auto row = driver.find(root, QStringLiteral("list item"), name, 20);
  if (!row) {
    ADD_FAILURE() << "no sidebar row " << name.toStdString()
                  << "; texts shown: " << driver.texts(root).size();
    return false;
  }
  const auto where = driver.extents(*row);
  if (!where || where->width() <= 0) {
    ADD_FAILURE() << "the sidebar row " << name.toStdString() << " has no place on the screen";
    return false;
  }
  const QPoint centre = where->center();
  return commandOutput("xdotool mousemove --sync " + std::to_string(centre.x()) + " " +
                       std::to_string(centre.y()) + " click 1")
      .has_value();
}

// A text file for the test window to show, long enough to be read as its content, ending in the
// marker "zebra42".
inline std::filesystem::path writeFieldNotes() {
  const std::filesystem::path notes = home() / "notes.txt";
  std::ofstream(notes) << "Field notes from the test window. This text is long enough for the accessibility "
                          "reader to take it as the window's content, and it ends with a marker: zebra42.\n";
  return notes;
}

inline std::string clipboardText() {
  return anyCommandOutput("xclip -o -selection clipboard 2>/dev/null");
}

// xclip keeps serving in the background: its output must not hold our pipe open. `fixedText` is
// a printf format: no quotes, no percent signs.
inline void setClipboardText(const std::string& fixedText) {
  anyCommandOutput("printf '" + fixedText + "' | xclip -selection clipboard -i >/dev/null 2>&1");
}

}  // namespace tarvo::testing
