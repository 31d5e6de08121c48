// The real tarvo-ai's home page on the headless desktop: a capture pressed while the Hub is open
// shows in Recent activity, and its well, Delete and Clear all act on the saved files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/AtspiDriver.h"
#include "../support/DesktopApp.h"
#include "../support/Polling.h"
#include "../support/RelaySignIn.h"
#include "core/TimingRow.h"
#include "support/testing/CommandOutput.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

fs::path captures() {
  return home() / "Library/Application Support/Tarvo/captures";
}

std::vector<fs::path> savedFiles() {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(captures(), ec))
    if (entry.path().extension() == ".txt" || entry.path().extension() == ".jpg") out.push_back(entry.path());
  return out;
}

// What a saved capture's file holds after its header line.
std::string bodyOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  return text.substr(text.find('\n') + 1);
}

// The summary its row shows: the first line of the saved block.
QString headerOf(const fs::path& file) {
  const std::string body = bodyOf(file);
  return QString::fromStdString(body.substr(0, body.find('\n')));
}

class HubHomePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetLibraryPastSetUp();
    serveAccessibilityTree();
  }

  static fs::path writeText(const std::string& name, const std::string& marker) {
    const fs::path file = home() / name;
    std::ofstream(file) << "Notes from the test window called " << name
                        << ". This text is long enough for the accessibility reader to take it as the "
                           "window's content, and it ends with a marker: "
                        << marker << ".\n";
    return file;
  }

  // Presses the capture shortcut on the window titled `title`; the new saved file.
  static fs::path capture(const std::string& title) {
    const auto before = savedFiles();
    anyCommandOutput("xdotool search --name '" + title + "' windowactivate --sync");
    anyCommandOutput("xdotool key --clearmodifiers super+apostrophe");
    fs::path added;
    waitUntil(
        [&] {
          for (const auto& f : savedFiles())
            if (std::find(before.begin(), before.end(), f) == before.end()) added = f;
          return !added.empty();
        },
        45);
    return added;
  }

  RelaySignIn relay_;
};

TEST_F(HubHomePageTest, CapturesShowInRecentActivityAndTheirFilesGo) {
  TestWindowProcess notes({"--title", "Field Notes", "--text", writeText("notes.txt", "zebra42").string()});
  TestWindowProcess list({"--title", "Shop List", "--text", writeText("list.txt", "okapi7").string()});
  ASSERT_TRUE(notes.ready());
  ASSERT_TRUE(list.ready());
  TrayHost host;
  ASSERT_TRUE(host.ready()) << "trayer showed no panel (scripts/setup installs it)";
  relay_.start();
  auto app = startTarvo();
  ASSERT_FALSE(HasFailure());
  relay_.signIn();
  AtspiDriver driver;
  ASSERT_TRUE(driver.connected());
  auto root = driver.application(app->pid());
  ASSERT_TRUE(root);
  ASSERT_TRUE(openFromTrayMenu(driver, QStringLiteral("Open Tarvo\u2026")));
  ASSERT_TRUE(driver.find(*root, QStringLiteral("label"), QStringLiteral("Ready"), 30))
      << driver.texts(*root).size() << " texts shown";

  // The Hub stays open throughout: the page finds each press by itself.
  const fs::path first = capture("Field Notes");
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(driver.find(*root, QStringLiteral("push button"), headerOf(first), 20))
      << headerOf(first).toStdString();
  // Rows and saved files meet by their whole second: the next press takes a second of its own.
  const std::string firstSecond = first.filename().string().substr(0, 20);
  waitUntil([&] { return TimingRow::formatTimestamp(std::chrono::system_clock::now()) != firstSecond; }, 2);
  const fs::path newest = capture("Shop List");
  ASSERT_FALSE(newest.empty());
  auto row = driver.find(*root, QStringLiteral("push button"), headerOf(newest), 20);
  ASSERT_TRUE(row) << headerOf(newest).toStdString();

  ASSERT_TRUE(driver.press(*row));
  auto copy = driver.find(*root, QStringLiteral("push button"), QStringLiteral("Copy capture"));
  ASSERT_TRUE(copy);
  setClipboardText("kept by the user");
  ASSERT_TRUE(waitUntil([] { return clipboardText() == "kept by the user"; }, 5));
  ASSERT_TRUE(driver.press(*copy));
  EXPECT_TRUE(waitUntil([&] { return clipboardText() == bodyOf(newest); }, 5)) << clipboardText();

  auto remove = driver.find(*root, QStringLiteral("push button"), QStringLiteral("Delete"));
  ASSERT_TRUE(remove);
  ASSERT_TRUE(driver.press(*remove));
  ASSERT_TRUE(waitUntil([&] { return !fs::exists(newest); }, 10));
  EXPECT_TRUE(fs::exists(first));

  auto clearAll = driver.find(*root, QStringLiteral("push button"), QStringLiteral("Clear all"));
  ASSERT_TRUE(clearAll);
  ASSERT_TRUE(driver.press(*clearAll));
  auto confirm = driver.find(*root, QStringLiteral("push button"), QStringLiteral("Delete all"));
  ASSERT_TRUE(confirm);
  ASSERT_TRUE(driver.press(*confirm));
  EXPECT_TRUE(waitUntil([] { return savedFiles().empty(); }, 10));
}

}  // namespace
}  // namespace tarvo::testing

int main(int argc, char** argv) {
  return tarvo::testing::runWithCoreApplication(argc, argv);
}
