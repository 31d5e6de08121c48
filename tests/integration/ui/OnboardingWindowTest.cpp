// A first start of the real tarvo-ai on the headless desktop with a fresh home folder and the local
// relay: the set-up window walked through the way a screen reader drives it, the e-mailed sign-in
// link returned as a second start, the capture shortcut pressed on a text window.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "../support/AtspiDriver.h"
#include "../support/DesktopApp.h"
#include "../support/Polling.h"
#include "../support/RelaySignIn.h"
#include "support/testing/CommandOutput.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
  return anyCommandOutput(command);
}

nlohmann::json preferences() {
  std::ifstream in(preferencesFile());
  return nlohmann::json::parse(in, nullptr, false);
}

bool windowShown(const std::string& title) {
  return !run("xdotool search --onlyvisible --name '^" + title + "$'").empty();
}

// The title of the window the window manager reports active; empty with none.
std::string activeWindowTitle() {
  std::string title = run("xdotool getactivewindow getwindowname 2>/dev/null");
  while (!title.empty() && title.back() == '\n') title.pop_back();
  return title;
}

class OnboardingWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    removeLibrary();
    ASSERT_NO_FATAL_FAILURE(relay_.start());
    serveAccessibilityTree();
    text_ = writeFieldNotes();
  }

  static void quit(ChildProcess& app) {
    ::kill(app.pid(), SIGTERM);
    ASSERT_TRUE(app.waitForExit(30).has_value());
  }

  RelaySignIn relay_;
  fs::path text_;
};

TEST_F(OnboardingWindowTest, AFirstStartWalksFromWelcomeToAFirstCaptureAndResumesWhereItWasLeft) {
  AtspiDriver driver;
  ASSERT_TRUE(driver.connected());
  using N = AtspiDriver::Node;
  auto button = [&](const N& root, const char* name, double seconds = 20) {
    return driver.find(root, QStringLiteral("push button"), QString::fromUtf8(name), seconds);
  };

  {
    auto app = startTarvo();
    ASSERT_TRUE(waitUntil([] { return windowShown("Set up Tarvo"); }, 20));
    auto root = driver.application(app->pid());
    ASSERT_TRUE(root);
    auto begin = button(*root, "Set up Tarvo");
    ASSERT_TRUE(begin);
    ASSERT_TRUE(driver.press(*begin));
    ASSERT_TRUE(driver.waitForText(*root, QStringLiteral("Create your account"), 20));
    EXPECT_TRUE(driver.showsText(*root, QStringLiteral("Step 2 of 4")));
    EXPECT_EQ(preferences().value("onboardingStep", ""), "signIn");
    quit(*app);  // in the middle of set-up
  }

  auto app = startTarvo();
  ASSERT_TRUE(waitUntil([] { return windowShown("Set up Tarvo"); }, 20));
  auto root = driver.application(app->pid());
  ASSERT_TRUE(root);
  ASSERT_TRUE(driver.waitForText(*root, QStringLiteral("Create your account"), 20)) << "resumed at sign-in";
  ASSERT_TRUE(button(*root, "Back"));

  auto email = driver.find(*root, QStringLiteral("text"), QStringLiteral("Email address"), 20);
  ASSERT_TRUE(email);
  ASSERT_TRUE(driver.setText(*email, QStringLiteral("test@example.com")));
  auto send = button(*root, "Email me a sign-in link");
  ASSERT_TRUE(send);
  ASSERT_TRUE(driver.press(*send));
  ASSERT_NO_FATAL_FAILURE(relay_.returnFromEmailedLink());
  ASSERT_TRUE(driver.waitForText(*root, QStringLiteral("You're signed in"), 30));
  auto next = button(*root, "Continue");
  ASSERT_TRUE(next);
  ASSERT_TRUE(driver.press(*next));

  // Accessibility is on in the test desktop: the step moves on by itself.
  ASSERT_TRUE(driver.waitForText(*root, QStringLiteral("Waiting for a capture"), 20));
  EXPECT_TRUE(driver.showsText(*root, QStringLiteral("Step 4 of 4")));
  EXPECT_EQ(preferences().value("onboardingStep", ""), "tryIt");

  TestWindowProcess window({"--title", "Field Notes", "--text", text_.string()});
  ASSERT_TRUE(window.ready());
  run("xdotool search --name 'Field Notes' windowactivate --sync");
  run("xdotool key --clearmodifiers super+apostrophe");
  ASSERT_TRUE(driver.waitForText(*root, QStringLiteral("Now paste it anywhere."), 45));
  const std::string block = clipboardText();
  const std::string header = block.substr(0, block.find('\n'));
  ASSERT_FALSE(header.empty());
  EXPECT_TRUE(driver.showsText(*root, QString::fromStdString(header))) << header;

  auto finish = button(*root, "Finish setup");
  ASSERT_TRUE(finish);
  ASSERT_TRUE(driver.press(*finish));
  ASSERT_TRUE(waitUntil([] { return !windowShown("Set up Tarvo"); }, 20));
  EXPECT_TRUE(waitUntil([] { return windowShown("Tarvo AI"); }, 20)) << "the Hub opens on finishing";
  EXPECT_EQ(preferences().value("onboardingStep", "-"), "");
  EXPECT_EQ(preferences().value("onboardingComplete", false), true);
  quit(*app);

  auto again = startTarvo();
  // A second start opens the Hub; by then a set-up window would have been shown at launch.
  startAgain();
  ASSERT_TRUE(waitUntil([] { return windowShown("Tarvo AI"); }, 20));
  EXPECT_FALSE(windowShown("Set up Tarvo"));
  EXPECT_TRUE(run("xdotool search --name '^Set up Tarvo$'").empty());
}

// "Run setup again" while the set-up window is still open behind the Hub brings that window back
// in front, with the focus: activating the application alone moves no window on this desktop.
TEST_F(OnboardingWindowTest, RunSetupAgainBringsTheOpenSetUpWindowBackOverTheHub) {
  TrayHost host;
  ASSERT_TRUE(host.ready()) << "trayer showed no panel (scripts/setup installs it)";
  AtspiDriver driver;
  ASSERT_TRUE(driver.connected());
  auto app = startTarvo();
  ASSERT_TRUE(waitUntil([] { return windowShown("Set up Tarvo"); }, 20));
  ASSERT_TRUE(openFromTrayMenu(driver, QStringLiteral("Open Tarvo\u2026")));  // the Hub, over it
  ASSERT_TRUE(waitUntil([] { return activeWindowTitle() == "Tarvo AI"; }, 20)) << activeWindowTitle();
  auto root = driver.application(app->pid());
  ASSERT_TRUE(root);
  ASSERT_TRUE(openSection(driver, *root, QStringLiteral("Settings")));
  auto again = driver.find(*root, QStringLiteral("push button"), QStringLiteral("Run setup again"), 20);
  ASSERT_TRUE(again);
  ASSERT_TRUE(driver.press(*again));
  EXPECT_TRUE(waitUntil([] { return activeWindowTitle() == "Set up Tarvo"; }, 20))
      << "the set-up window never came back in front; active: " << activeWindowTitle();
  quit(*app);
}

}  // namespace
}  // namespace tarvo::testing

int main(int argc, char** argv) {
  return tarvo::testing::runWithCoreApplication(argc, argv);
}
