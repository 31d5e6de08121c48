// A first start of the real tarvo-ai on the headless desktop with a fresh home folder and the local
// relay: the set-up window walked through the way a screen reader drives it, the e-mailed sign-in
// link returned as a second start, the capture shortcut pressed on a text window.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "../ax/ChildProcess.h"
#include "../ax/DesktopTestSupport.h"
#include "../relay/LocalRelayProcess.h"
#include "../support/AtspiDriver.h"
#include "../support/Polling.h"
#include "support/testing/CommandOutput.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
  return anyCommandOutput(command);
}

fs::path home() {
  return fs::path(std::getenv("HOME"));
}

nlohmann::json preferences() {
  std::ifstream in(home() / "Library/Preferences/com.tarvoai.mac.json");
  return nlohmann::json::parse(in, nullptr, false);
}

bool windowShown(const std::string& title) {
  return !run("xdotool search --onlyvisible --name '^" + title + "$'").empty();
}

class OnboardingWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    fs::remove_all(home() / "Library", ec);
    // The keyring outlives each test: start from no session.
    ASSERT_EQ(run(buildBinary("tarvo-demo-signin") + " signout -"), "signed out\n");
    relay_ = std::make_unique<LocalRelayProcess>();
    ASSERT_TRUE(relay_->ready()) << relay_->error();
    // A bundle copy naming the local relay, inherited by every start of the application.
    const fs::path share = home() / "share";
    fs::create_directories(share);
    fs::copy(fs::path(std::getenv("TARVO_BUILD_DIR")) / "share/tarvo", share,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ifstream in(share / "Info.json");
    nlohmann::json info = nlohmann::json::parse(in);
    info["TarvoRelayBaseURL"] = relay_->baseURL();
    std::ofstream(share / "Info.json") << info.dump();
    setenv("TARVO_RESOURCES_DIR", share.c_str(), 1);
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    text_ = home() / "notes.txt";
    std::ofstream(text_)
        << "Field notes from the test window. This text is long enough for the accessibility "
           "reader to take it as the window's content, and it ends with a marker: zebra42.\n";
  }

  std::unique_ptr<ChildProcess> start() {
    auto app = std::make_unique<ChildProcess>(buildBinary("tarvo-ai"), std::vector<std::string>{});
    EXPECT_TRUE(app->waitForLine("tarvo-ai: running", 30)) << app->output();
    return app;
  }
  static void quit(ChildProcess& app) {
    ::kill(app.pid(), SIGTERM);
    ASSERT_TRUE(app.waitForExit(30).has_value());
  }

  // The sign-in link the relay "e-mailed", opened the way a browser would, handed to the running
  // application as a second start with the callback URL.
  void returnFromTheEmailLink() {
    const fs::path linkFile = relay_->dataDir() / "last-email-link.txt";
    ASSERT_TRUE(waitUntil([&] { return fs::exists(linkFile); }, 20));
    std::string link;
    std::getline(std::ifstream(linkFile) >> std::ws, link);
    ASSERT_TRUE(link.starts_with("https://127.0.0.1:")) << link;
    for (char c : link)
      ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) ||
                  std::string(":/.?=&-_%").find(c) != std::string::npos);
    const std::string headers = run("curl -s -o /dev/null -D - --max-time 10 --cacert '" +
                                    relay_->caPath().string() + "' '" + link + "'");
    const std::size_t at = headers.find("tarvoai://auth?");
    ASSERT_NE(at, std::string::npos) << headers;
    ChildProcess second(buildBinary("tarvo-ai"),
                        {headers.substr(at, headers.find_first_of("\r\n", at) - at)});
    ASSERT_TRUE(second.waitForExit(20).has_value());
  }

  std::unique_ptr<LocalRelayProcess> relay_;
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
    auto app = start();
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

  auto app = start();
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
  returnFromTheEmailLink();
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
  const std::string block = run("xclip -o -selection clipboard 2>/dev/null");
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

  auto again = start();
  // A second start opens the Hub; by then a set-up window would have been shown at launch.
  ChildProcess reopen(buildBinary("tarvo-ai"), {});
  ASSERT_TRUE(waitUntil([] { return windowShown("Tarvo AI"); }, 20));
  EXPECT_FALSE(windowShown("Set up Tarvo"));
  EXPECT_TRUE(run("xdotool search --name '^Set up Tarvo$'").empty());
}

}  // namespace
}  // namespace tarvo::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new tarvo::testing::CoreApplicationEnvironment);
  return RUN_ALL_TESTS();
}
