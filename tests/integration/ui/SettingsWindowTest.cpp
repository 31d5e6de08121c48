// The real tarvo-ai's settings page on the headless desktop, driven over the accessibility bus and
// with synthetic keys: sign-in through the account section's form (e-mailed link, pasted link,
// Google in a test browser), sign-out, the output mode and launch at login. The relay is the local
// stand-in; the tokens go to the real Secret Service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "../support/AtspiDriver.h"
#include "../support/DesktopApp.h"
#include "../support/Polling.h"
#include "../support/RelaySignIn.h"
#include "../support/TestBrowser.h"
#include "../support/TextFiles.h"
#include "core/KeychainStore.h"
#include "platform/loginitem/linux/XdgAutostartLoginItem.h"
#include "platform/secrets/linux/LibsecretStore.h"
#include "support/Paths.h"
#include "support/testing/CommandOutput.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
  return anyCommandOutput(command);
}

bool sessionInKeyring() {
  return LibsecretStore().presence(keychain_items::session, paths::loginUserName()) == secret_status::success;
}

class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetLibraryPastSetUp();
    serveAccessibilityTree();
    ASSERT_NO_FATAL_FAILURE(relay_.start());
  }
  void TearDown() override {
    app_.reset();
    run(buildBinary("tarvo-demo-signin") + " signout -");
  }

  // Starts tarvo-ai, opens the Hub with a second start and moves to its Settings row;
  // `signedInFirst`: the app signs in before the Hub is first shown.
  void openSettings(bool signedInFirst = false) {
    app_ = startTarvo();
    ASSERT_FALSE(HasFailure());
    if (signedInFirst) ASSERT_NO_FATAL_FAILURE(relay_.signIn());
    startAgain();
    ASSERT_TRUE(driver_.connected());
    auto root = driver_.application(app_->pid());
    ASSERT_TRUE(root);
    root_ = *root;
    ASSERT_TRUE(openSection(driver_, root_, QStringLiteral("Settings")));
    ASSERT_TRUE(driver_.waitForText(root_, QStringLiteral("Hotkeys, account, assistants, permissions."), 20));
  }

  AtspiDriver::Node control(const char* role, const char* name, double seconds = 20) {
    auto node = driver_.find(root_, QString::fromUtf8(role), QString::fromUtf8(name), seconds);
    EXPECT_TRUE(node) << role << " " << name;
    return node.value_or(AtspiDriver::Node{});
  }

  // The address typed into the form and its button pressed; returns the e-mailed link.
  std::string requestLinkThroughTheForm() {
    EXPECT_TRUE(driver_.setText(control("text", "Email address"), QStringLiteral("test@example.com")));
    EXPECT_TRUE(driver_.press(control("push button", "Email me a sign-in link")));
    return relay_.emailedLink();
  }

  void expectSignedIn(const char* email) {
    EXPECT_TRUE(driver_.waitForText(root_, QStringLiteral("Signed in"), 30));
    EXPECT_TRUE(driver_.waitForText(root_, QString::fromUtf8(email), 5));
    EXPECT_TRUE(waitUntil(sessionInKeyring, 10));
  }

  // A test browser for https and the application's desktop entry for its scheme.
  void installBrowser() {
    browser_.emplace(home() / "xdg", "tarvo-test-app.desktop",
                     "[Desktop Entry]\nType=Application\nName=Tarvo AI\nExec=" + buildBinary("tarvo-ai") +
                         " %u\nMimeType=x-scheme-handler/tarvoai;\n",
                     relay_.relay().caPath());
  }

  RelaySignIn relay_;
  std::optional<TestBrowser> browser_;
  std::unique_ptr<ChildProcess> app_;
  AtspiDriver driver_;
  AtspiDriver::Node root_;
};

TEST_F(SettingsWindowTest, TheEmailedLinkSignsInThroughTheFormAndSignOutEmptiesTheKeyring) {
  openSettings();
  const std::string url = relay_.appURL(requestLinkThroughTheForm());
  ASSERT_FALSE(url.empty());
  startAgain({url});
  expectSignedIn("test@example.com");

  ASSERT_TRUE(driver_.press(control("push button", "Sign out")));
  EXPECT_TRUE(waitUntil([] { return !sessionInKeyring(); }, 20));
  EXPECT_TRUE(
      driver_.find(root_, QStringLiteral("push button"), QStringLiteral("Email me a sign-in link"), 20));
}

TEST_F(SettingsWindowTest, SigningOutOfAFormFirstShownSignedInOffersEveryMethod) {
  openSettings(true);
  expectSignedIn("test@example.com");
  ASSERT_TRUE(driver_.press(control("push button", "Sign out")));
  for (const char* button : {"Email me a sign-in link", "Continue with Google", "Continue with Apple"})
    EXPECT_TRUE(driver_.find(root_, QStringLiteral("push button"), QString::fromUtf8(button), 20)) << button;
}

TEST_F(SettingsWindowTest, APastedLinkSignsIn) {
  openSettings();
  const std::string link = requestLinkThroughTheForm();
  ASSERT_FALSE(link.empty());
  const auto field = control("text", "Link didn't open the app? Paste it here.");
  ASSERT_TRUE(driver_.setText(field, QString::fromStdString(link)));
  ASSERT_TRUE(driver_.focus(field));
  run("xdotool key --clearmodifiers Return");
  expectSignedIn("test@example.com");
}

TEST_F(SettingsWindowTest, GoogleSignsInThroughTheBrowserAndCancelEndsTheWait) {
  installBrowser();
  TestBrowser::handOverWith("none");
  openSettings();
  ASSERT_TRUE(driver_.press(control("push button", "Continue with Google")));
  ASSERT_TRUE(driver_.waitForText(root_, QStringLiteral("Continue in your browser"), 20));
  ASSERT_TRUE(waitUntil([&] { return fs::exists(browser_->visits()); }, 20));
  ASSERT_TRUE(driver_.press(control("push button", "Cancel")));
  EXPECT_TRUE(driver_.waitForText(root_, QStringLiteral("Sign-in was cancelled."), 20));
  EXPECT_FALSE(sessionInKeyring());

  TestBrowser::handOverWith("xdg-open");
  // The running instance read the variable at its start: a new one follows the page.
  app_.reset();
  openSettings();
  ASSERT_TRUE(driver_.press(control("push button", "Continue with Google")));
  expectSignedIn("google-user@example.com");
}

TEST_F(SettingsWindowTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
  openSettings();
  const fs::path entry = loginitem::XdgAutostartLoginItem::entryPath();
  std::error_code ec;
  fs::remove(entry, ec);
  const auto toggle = control("check box", "Launch at login");
  ASSERT_TRUE(driver_.press(toggle));
  ASSERT_TRUE(waitUntil([&] { return fs::exists(entry); }, 10));
  EXPECT_NE(readFile(entry).find(buildBinary("tarvo-ai")), std::string::npos) << readFile(entry);
  ASSERT_TRUE(driver_.press(toggle));
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(entry); }, 10));
}

TEST_F(SettingsWindowTest, KeepOnlyLeavesTheClipboardAloneOnTheNextPress) {
  const fs::path notes = writeFieldNotes();
  openSettings();
  const std::string url = relay_.appURL(requestLinkThroughTheForm());
  startAgain({url});
  expectSignedIn("test@example.com");

  // On Linux a combo box is named by its current item; its label is a relation.
  const auto picker = control("combo box", "Copy to clipboard");
  // A hidden 1x1 window of Qt's carries the same name, and xdotool waits 15 s for it to activate.
  run("xdotool search --onlyvisible --name '^Tarvo AI$' windowactivate --sync");
  ASSERT_TRUE(driver_.press(picker));  // opens its menu
  ASSERT_TRUE(driver_.find(root_, QStringLiteral("list item"), QStringLiteral("Keep in Tarvo only"), 10));
  run("xdotool key --clearmodifiers Down Return");
  const fs::path prefs = preferencesFile();
  auto outputMode = [&] {
    return nlohmann::json::parse(readFile(prefs), nullptr, false).value("outputMode", std::string());
  };
  ASSERT_TRUE(waitUntil([&] { return outputMode() == "keepOnly"; }, 10)) << readFile(prefs);

  TestWindowProcess window({"--title", "Field Notes", "--text", notes.string()});
  ASSERT_TRUE(window.ready());
  setClipboardText("untouched-marker");
  run("xdotool search --name 'Field Notes' windowactivate --sync");
  run("xdotool key --clearmodifiers super+apostrophe");
  const fs::path timings = timingsFile();
  ASSERT_TRUE(
      waitUntil([&] { return readFile(timings).find(",tarvo-test-window,") != std::string::npos; }, 45))
      << readFile(timings);
  EXPECT_EQ(clipboardText(), "untouched-marker");
}

}  // namespace
}  // namespace tarvo::testing

int main(int argc, char** argv) {
  return tarvo::testing::runWithCoreApplication(argc, argv);
}
