// The real tarvo-ai's settings page on the headless desktop, driven over the accessibility bus and
// with synthetic keys: sign-in through the account section's form (e-mailed link, pasted link,
// Google in a test browser), sign-out, the output mode and launch at login. The relay is the local
// stand-in; the tokens go to the real Secret Service.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "../ax/ChildProcess.h"
#include "../ax/DesktopTestSupport.h"
#include "../relay/LocalRelayProcess.h"
#include "../support/AtspiDriver.h"
#include "core/KeychainStore.h"
#include "platform/loginitem/linux/XdgAutostartLoginItem.h"
#include "platform/secrets/linux/LibsecretStore.h"
#include "support/Paths.h"
#include "support/testing/CommandOutput.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

fs::path home() {
  return fs::path(std::getenv("HOME"));
}

std::string run(const std::string& command) {
  return anyCommandOutput(command);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& path, const std::string& text,
               fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  fs::permissions(path, mode);
}

template <class F>
bool waitUntil(F done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

bool sessionInKeyring() {
  return LibsecretStore().presence(keychain_items::session, paths::loginUserName()) == secret_status::success;
}

// Follows the relay's start page like a browser, then hands its destination to the desktop.
constexpr const char* kBrowser = R"(#!/bin/sh
echo "$1" >> "$TARVO_TEST_VISITS"
[ "$TARVO_TEST_HANDOVER" = none ] && exit 0
target=$(curl -s -o /dev/null -w '%{redirect_url}' --max-time 10 --cacert "$TARVO_TEST_CA" "$1") || exit 1
exec xdg-open "$target"
)";

class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    fs::remove_all(home() / "Library", ec);
    fs::create_directories(home() / "Library/Preferences");
    fs::permissions(home() / "Library/Preferences", fs::perms::owner_all);
    std::ofstream(home() / "Library/Preferences/com.tarvoai.mac.json") << R"({"onboardingComplete": true})";
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    // The keyring outlives each test: start from no session.
    ASSERT_EQ(run(buildBinary("tarvo-demo-signin") + " signout -"), "signed out\n");
    relay_ = std::make_unique<LocalRelayProcess>();
    ASSERT_TRUE(relay_->ready()) << relay_->error();
    const fs::path share = home() / "share";
    fs::create_directories(share);
    fs::copy(fs::path(std::getenv("TARVO_BUILD_DIR")) / "share/tarvo", share,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    nlohmann::json info = nlohmann::json::parse(readFile(share / "Info.json"));
    info["TarvoRelayBaseURL"] = relay_->baseURL();
    std::ofstream(share / "Info.json") << info.dump();
    setenv("TARVO_RESOURCES_DIR", share.c_str(), 1);
  }
  void TearDown() override {
    app_.reset();
    run(buildBinary("tarvo-demo-signin") + " signout -");
    for (const auto& [name, value] : savedEnvironment_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  void setenvForTest(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    savedEnvironment_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }

  // Starts tarvo-ai, opens the Hub with a second start and moves to its Settings row.
  void openSettings() {
    app_ = std::make_unique<ChildProcess>(buildBinary("tarvo-ai"), std::vector<std::string>{});
    ASSERT_TRUE(app_->waitForLine("tarvo-ai: running", 30)) << app_->output();
    ChildProcess reopen(buildBinary("tarvo-ai"), {});
    ASSERT_TRUE(driver_.connected());
    auto root = driver_.application(app_->pid());
    ASSERT_TRUE(root);
    root_ = *root;
    auto list = driver_.find(root_, QStringLiteral("list"), QString(), 20);
    ASSERT_TRUE(list);
    ASSERT_TRUE(driver_.find(root_, QStringLiteral("list item"), QStringLiteral("Settings")));
    run("xdotool search --name '^Tarvo AI$' windowactivate --sync");
    ASSERT_TRUE(driver_.focus(*list));
    run("xdotool key --clearmodifiers Down");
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
    const fs::path file = relay_->dataDir() / "last-email-link.txt";
    EXPECT_TRUE(waitUntil([&] { return fs::exists(file); }, 20));
    std::string link;
    std::ifstream in(file);
    std::getline(in, link);
    return link;
  }

  // Where the e-mailed link leads: the application's own URL.
  std::string followLink(const std::string& link) {
    const std::string headers = run("curl -s -o /dev/null -D - --max-time 10 --cacert '" +
                                    relay_->caPath().string() + "' '" + link + "'");
    const std::size_t at = headers.find("tarvoai://auth?");
    EXPECT_NE(at, std::string::npos) << headers;
    if (at == std::string::npos) return {};
    return headers.substr(at, headers.find_first_of("\r\n", at) - at);
  }

  void expectSignedIn(const char* email) {
    EXPECT_TRUE(driver_.waitForText(root_, QStringLiteral("Signed in"), 30));
    EXPECT_TRUE(driver_.waitForText(root_, QString::fromUtf8(email), 5));
    EXPECT_TRUE(waitUntil(sessionInKeyring, 10));
  }

  // A test browser for https and the application's desktop entry for its scheme.
  void installBrowser() {
    const fs::path data = home() / "xdg-data", config = home() / "xdg-config";
    setenvForTest("XDG_DATA_HOME", data.string());
    setenvForTest("XDG_CONFIG_HOME", config.string());
    const fs::path browser = home() / "browser";
    writeFile(browser, kBrowser, fs::perms::owner_all);
    writeFile(data / "applications/tarvo-test-browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" + browser.string() +
                  " %u\nMimeType=x-scheme-handler/https;\n");
    writeFile(data / "applications/tarvo-test-app.desktop",
              "[Desktop Entry]\nType=Application\nName=Tarvo AI\nExec=" + buildBinary("tarvo-ai") +
                  " %u\nMimeType=x-scheme-handler/tarvoai;\n");
    writeFile(config / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/https=tarvo-test-browser.desktop\n"
              "x-scheme-handler/tarvoai=tarvo-test-app.desktop\n");
    setenv("TARVO_TEST_VISITS", (home() / "visits").c_str(), 1);
    setenv("TARVO_TEST_CA", relay_->caPath().c_str(), 1);
  }

  std::unique_ptr<LocalRelayProcess> relay_;
  std::unique_ptr<ChildProcess> app_;
  AtspiDriver driver_;
  AtspiDriver::Node root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
};

TEST_F(SettingsWindowTest, TheEmailedLinkSignsInThroughTheFormAndSignOutEmptiesTheKeyring) {
  openSettings();
  const std::string url = followLink(requestLinkThroughTheForm());
  ASSERT_FALSE(url.empty());
  ChildProcess second(buildBinary("tarvo-ai"), {url});
  expectSignedIn("test@example.com");

  ASSERT_TRUE(driver_.press(control("push button", "Sign out")));
  EXPECT_TRUE(waitUntil([] { return !sessionInKeyring(); }, 20));
  EXPECT_TRUE(
      driver_.find(root_, QStringLiteral("push button"), QStringLiteral("Email me a sign-in link"), 20));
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
  setenv("TARVO_TEST_HANDOVER", "none", 1);
  openSettings();
  ASSERT_TRUE(driver_.press(control("push button", "Continue with Google")));
  ASSERT_TRUE(driver_.waitForText(root_, QStringLiteral("Continue in your browser"), 20));
  ASSERT_TRUE(waitUntil([] { return fs::exists(home() / "visits"); }, 20));
  ASSERT_TRUE(driver_.press(control("push button", "Cancel")));
  EXPECT_TRUE(driver_.waitForText(root_, QStringLiteral("Sign-in was cancelled."), 20));
  EXPECT_FALSE(sessionInKeyring());

  setenv("TARVO_TEST_HANDOVER", "xdg-open", 1);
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
  const fs::path notes = home() / "notes.txt";
  std::ofstream(notes) << "Field notes from the test window. This text is long enough for the accessibility "
                          "reader to take it as the window's content, and it ends with a marker: zebra42.\n";
  openSettings();
  const std::string url = followLink(requestLinkThroughTheForm());
  ChildProcess second(buildBinary("tarvo-ai"), {url});
  expectSignedIn("test@example.com");

  // On Linux a combo box is named by its current item; its label is a relation.
  const auto picker = control("combo box", "Copy to clipboard");
  run("xdotool search --name '^Tarvo AI$' windowactivate --sync");
  ASSERT_TRUE(driver_.press(picker));  // opens its menu
  ASSERT_TRUE(driver_.find(root_, QStringLiteral("list item"), QStringLiteral("Keep in Tarvo only"), 10));
  run("xdotool key --clearmodifiers Down Return");
  const fs::path prefs = home() / "Library/Preferences/com.tarvoai.mac.json";
  auto outputMode = [&] {
    return nlohmann::json::parse(readFile(prefs), nullptr, false).value("outputMode", std::string());
  };
  ASSERT_TRUE(waitUntil([&] { return outputMode() == "keepOnly"; }, 10)) << readFile(prefs);

  TestWindowProcess window({"--title", "Field Notes", "--text", notes.string()});
  ASSERT_TRUE(window.ready());
  run("printf 'untouched-marker' | xclip -selection clipboard -i >/dev/null 2>&1");
  run("xdotool search --name 'Field Notes' windowactivate --sync");
  run("xdotool key --clearmodifiers super+apostrophe");
  const fs::path timings = home() / "Library/Logs/Tarvo/timings.csv";
  ASSERT_TRUE(
      waitUntil([&] { return readFile(timings).find(",tarvo-test-window,") != std::string::npos; }, 45))
      << readFile(timings);
  EXPECT_EQ(run("xclip -o -selection clipboard 2>/dev/null"), "untouched-marker");
}

}  // namespace
}  // namespace tarvo::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new tarvo::testing::CoreApplicationEnvironment);
  return RUN_ALL_TESTS();
}
