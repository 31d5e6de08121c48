// Browser sign-in end to end on the headless desktop: the runner opens the local relay's start
// page through xdg-open in a test "browser" registered as the default for https; the browser
// follows the page to the application's URL and hands it to the desktop the way a browser does
// (xdg-open runs the desktop entry's Exec line, a second start of tarvo-ai; gio open honours
// DBusActivatable and calls org.freedesktop.Application.Open). This test program plays the
// running instance with the application's own socket, bus service and runner; the tokens end in
// the real Secret Service through the session manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../ax/ChildProcess.h"
#include "../relay/LocalRelayProcess.h"
#include "../support/TestBrowser.h"
#include "../support/TextFiles.h"
#include "account/SessionManager.h"
#include "app/DesktopApplicationService.h"
#include "app/InstanceChannel.h"
#include "app/LiveWebAuth.h"
#include "platform/executor/linux/QtMainExecutor.h"
#include "platform/executor/linux/QtTestLoop.h"
#include "platform/secrets/linux/LibsecretStore.h"
#include "platform/webauth/WaitingWebSignIns.h"
#include "support/testing/TempDir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

using testing::readFile;
using testing::TestBrowser;

QApplication& app() {
  static int argc = 1;
  static char name[] = "it-browser-sign-in";
  static char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

class BrowserSignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    executor = std::make_unique<QtMainExecutor>();
    MainExecutor::setShared(executor.get());
    runner = makeLiveWebAuth();
    relay = std::make_unique<testing::LocalRelayProcess>();
    ASSERT_TRUE(relay->ready()) << relay->error();
    // The launched programs (xdg-open, the browser, a second tarvo-ai) read the same bundle.
    setenv("TARVO_RESOURCES_DIR", bundle::resourcesDirectory().c_str(), 1);
    installDesktop();

    SessionManager::Dependencies d;
    d.store = std::make_shared<KeychainSessionStore>(KeychainStore(sessionService, "user", secrets));
    d.pending = std::make_shared<KeychainPendingSignInStore>(KeychainStore(pendingService, "user", secrets));
    d.client.emplace(*relayBaseURL(), std::make_shared<URLSessionRelayTransport>(true));
    manager = std::make_shared<SessionManager>(std::move(d));

    auto route = [this](std::string way) {
      return [this, way](const InstanceChannel::Request& request) {
        ways.push_back(way);
        for (const auto& url : request.urls)
          if (!WaitingWebSignIns::deliver(url)) ordinary.push_back(url);
      };
    };
    ASSERT_EQ(channel.listen(route("socket")), InstanceChannel::ListenOutcome::listening);
    service = std::make_unique<DesktopApplicationService>(route("bus"), false);
    ASSERT_TRUE(service->start());
  }

  void TearDown() override {
    secrets->remove(sessionService, "user");
    secrets->remove(pendingService, "user");
    bundle::setResourcesDirectoryForTests({});
  }

  // The test browser for https and the application's own desktop entry (running the build's
  // tarvo-ai) for its scheme.
  void installDesktop() {
    const fs::path built =
        fs::path(std::getenv("TARVO_BUILD_DIR")) / "share/applications/com.tarvoai.mac.desktop";
    std::istringstream entry(readFile(built));
    std::string line, rewritten;
    while (std::getline(entry, line)) {
      if (line.starts_with("Exec=")) line = "Exec=" + testing::buildBinary("tarvo-ai") + " %u";
      rewritten += line + "\n";
    }
    ASSERT_NE(rewritten.find("\nDBusActivatable=true\n"), std::string::npos) << rewritten;
    ASSERT_NE(rewritten.find("x-scheme-handler/tarvoai;"), std::string::npos) << rewritten;
    browser.emplace(home.path(), "com.tarvoai.mac.desktop", rewritten, relay->caPath());
  }
  fs::path visits() const { return browser->visits(); }

  // Runs a Google browser sign-in with the browser handing over through `handover`.
  std::optional<WebAuthResult> signIn(const std::string& handover) {
    TestBrowser::handOverWith(handover);
    auto start = manager->startURL(SignInMethod::google);
    EXPECT_TRUE(start);
    if (!start) return std::nullopt;
    runner->run(start->string(), [this](WebAuthResult r) { result = std::move(r); });
    if (!testing::pumpUntil([this] { return result.has_value(); }, 30000)) return std::nullopt;
    return result;
  }

  void expectSignedInWith(const WebAuthResult& returned) {
    ASSERT_TRUE(returned) << "the sign-in failed";
    auto parsed = SignInCallback::parse(*returned, appURLScheme());
    ASSERT_TRUE(parsed) << *returned;
    ASSERT_EQ(parsed->kind, SignInReturn::Kind::tokens) << *returned;
    auto me = manager->adopt(parsed->tokens);
    ASSERT_TRUE(me) << signInErrorMessage(me.error());
    EXPECT_EQ(me->email, "google-user@example.com");
    EXPECT_TRUE(manager->load().isSignedIn());
    EXPECT_TRUE(ordinary.empty());
    EXPECT_EQ(WaitingWebSignIns::count(), 0u);
  }

  std::unique_ptr<QtMainExecutor> executor;
  testing::TempDir home{"tarvo-browser-sign-in"};
  std::shared_ptr<SecretStore> secrets = std::make_shared<LibsecretStore>();
  std::string sessionService = "com.tarvoai.test.session." + std::to_string(getpid());
  std::string pendingService = "com.tarvoai.test.pending." + std::to_string(getpid());
  std::unique_ptr<testing::LocalRelayProcess> relay;
  std::optional<TestBrowser> browser;
  std::shared_ptr<SessionManager> manager;
  InstanceChannel channel;
  std::unique_ptr<DesktopApplicationService> service;
  std::unique_ptr<WebAuthRunning> runner;
  std::optional<WebAuthResult> result;
  std::vector<std::string> ordinary;  // what the instance's ordinary URL handling got
  std::vector<std::string> ways;      // how each hand-over reached the instance
};

TEST_F(BrowserSignInTest, TheReturnComesBackAsASecondStart) {
  auto returned = signIn("xdg-open");
  ASSERT_TRUE(returned) << readFile(visits());
  expectSignedInWith(*returned);
  EXPECT_EQ(ways, std::vector<std::string>{"socket"});
}

TEST_F(BrowserSignInTest, TheReturnComesBackOverDBusActivation) {
  auto returned = signIn("gio open");
  ASSERT_TRUE(returned) << readFile(visits());
  expectSignedInWith(*returned);
  EXPECT_EQ(ways, std::vector<std::string>{"bus"});
}

TEST_F(BrowserSignInTest, CancelWhileTheBrowserIsOpenEndsTheWait) {
  const auto start = manager->startURL(SignInMethod::google);
  ASSERT_TRUE(start);
  TestBrowser::handOverWith("none");
  runner->run(start->string(), [this](WebAuthResult r) { result = std::move(r); });
  ASSERT_TRUE(testing::pumpUntil([&] { return readFile(visits()) == start->string() + "\n"; }, 30000));
  ASSERT_FALSE(result);
  runner->cancel();
  ASSERT_TRUE(testing::pumpUntil([this] { return result.has_value(); }));
  EXPECT_EQ(*result, WebAuthResult(std::unexpected(WebSignInError::cancelled)));

  // A return arriving after the cancel is no longer the sign-in's: the ordinary handling gets it.
  const std::string late = "tarvoai://auth?error=access_denied";
  testing::ChildProcess secondStart(testing::buildBinary("tarvo-ai"), {late});
  EXPECT_TRUE(testing::pumpUntil([&] { return !ordinary.empty(); }, 30000));
  EXPECT_EQ(ordinary, std::vector<std::string>{late});
  EXPECT_EQ(ways, std::vector<std::string>{"socket"});
  EXPECT_FALSE(manager->load().isSignedIn());
}

}  // namespace
}  // namespace tarvo
