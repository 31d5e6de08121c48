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
#include <QLocalServer>
#include <QLocalSocket>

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
#include "platform/bundle/Bundle.h"
#include "platform/executor/linux/QtMainExecutor.h"
#include "platform/executor/linux/QtScheduler.h"
#include "platform/executor/linux/QtTestLoop.h"
#include "platform/secrets/linux/LibsecretStore.h"
#include "platform/webauth/WaitingWebSignIns.h"
#include "support/testing/CommandOutput.h"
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
    scheduler = std::make_unique<QtScheduler>(*executor);
    Scheduler::setShared(scheduler.get());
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

  // Starts a Google browser sign-in whose browser only records its visit; the address it visited.
  std::string startAndVisit() {
    TestBrowser::handOverWith("none");
    const auto start = manager->startURL(SignInMethod::google);
    EXPECT_TRUE(start);
    if (!start) return {};
    runner->run(start->string(), [this](WebAuthResult r) { result = std::move(r); });
    EXPECT_TRUE(testing::pumpUntil([&] { return readFile(visits()).ends_with("\n"); }, 30000)) << "no visit";
    const std::string visited = readFile(visits()).substr(0, readFile(visits()).find('\n'));
    EXPECT_TRUE(visited.starts_with(start->string() + "?state=")) << visited;
    return visited;
  }

  // Where the relay's start page `url` leads, fetched the way a browser follows it.
  std::string relayReturn(const std::string& url) {
    return testing::anyCommandOutput("curl -s -o /dev/null -w '%{redirect_url}' --max-time 10 --cacert '" +
                                     relay->caPath().string() + "' '" + url + "'");
  }

  // Hands `url` to the instance the way `gio open` does, and waits until one more hand-over came.
  void openOverTheBus(const std::string& url) {
    const std::size_t before = ways.size();
    testing::ChildProcess call("gdbus", {"call", "--session", "--dest", DesktopApplicationService::kBusName,
                                         "--object-path", "/com/tarvoai/mac", "--method",
                                         "org.freedesktop.Application.Open", "['" + url + "']", "{}"});
    EXPECT_TRUE(testing::pumpUntil([&] { return ways.size() > before; }, 30000)) << "Open never arrived";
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
  std::unique_ptr<QtScheduler> scheduler;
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

TEST_F(BrowserSignInTest, AForeignReturnIsRefusedAndTheRunFinishesWithItsOwn) {
  std::vector<RefusedReturn> refused;
  runner->setOnRefusedReturn([&](RefusedReturn cause) { refused.push_back(cause); });
  const std::string visited = startAndVisit();
  ASSERT_FALSE(visited.empty());

  // Another local program signs in at the relay on its own and hands the instance its return.
  const std::string foreign = relayReturn(relay->baseURL() + "v1/auth/apple/start");
  ASSERT_TRUE(foreign.starts_with("tarvoai://auth") && foreign.find("?refreshToken=") != std::string::npos)
      << foreign;
  openOverTheBus(foreign);
  // Guessing does no better.
  openOverTheBus(foreign + "&state=" + std::string(43, 'A'));
  EXPECT_EQ(ordinary.size(), 2u);
  // Each refusal is reported to the run's owner, whose screen says so.
  EXPECT_TRUE(testing::pumpUntil([&] { return refused.size() == 2; }, 30000));
  EXPECT_EQ(refused, (std::vector{RefusedReturn::noState, RefusedReturn::otherState}));
  EXPECT_FALSE(result) << "a foreign return ended the run";
  EXPECT_EQ(WaitingWebSignIns::count(), 1u);

  // The browser comes back with the run's own return.
  const std::string own = relayReturn(visited);
  openOverTheBus(own);
  ASSERT_TRUE(testing::pumpUntil([this] { return result.has_value(); }, 30000));
  EXPECT_EQ(*result, WebAuthResult(own));
  EXPECT_EQ(refused.size(), 2u) << "the run's own return is no refusal";
  ordinary.clear();
  expectSignedInWith(*result);
  EXPECT_EQ(ways, (std::vector<std::string>{"bus", "bus", "bus"}));
}

// By the time a second start hands a sign-in return over, its command line, which every local
// user can read, no longer shows it.
TEST_F(BrowserSignInTest, ASecondStartClearsItsCommandLineBeforeHandingTheReturnOver) {
  testing::TempDir otherHome{"tarvo-second-start"};
  const fs::path socket = otherHome.path() / "Library/Application Support/Tarvo/instance/app.sock";
  fs::create_directories(socket.parent_path());
  QLocalServer instance;
  ASSERT_TRUE(instance.listen(QString::fromStdString(socket.string())));
  const std::string url = "tarvoai://auth/?refreshToken=secret-refresh&accessToken=secret-access&deviceId=d";
  const std::string home = std::getenv("HOME");
  setenv("HOME", otherHome.path().c_str(), 1);
  testing::ChildProcess secondStart(testing::buildBinary("tarvo-ai"), {url});
  setenv("HOME", home.c_str(), 1);

  ASSERT_TRUE(instance.waitForNewConnection(30000)) << "the second start never connected";
  const std::string commandLine = readFile("/proc/" + std::to_string(secondStart.pid()) + "/cmdline");
  EXPECT_TRUE(commandLine.starts_with(testing::buildBinary("tarvo-ai") + '\0')) << commandLine;
  EXPECT_EQ(commandLine.find("secret"), std::string::npos) << commandLine;
  EXPECT_EQ(commandLine.find("tarvoai:"), std::string::npos) << commandLine;

  QLocalSocket* connection = instance.nextPendingConnection();
  ASSERT_TRUE(connection);
  QByteArray message;
  while (!message.endsWith("end\n") && connection->waitForReadyRead(30000)) message += connection->readAll();
  EXPECT_EQ(message.toStdString(), InstanceChannel::encode({false, {url}}));
  connection->write("ok\n");
  connection->waitForBytesWritten(5000);
  EXPECT_TRUE(secondStart.waitForExit(30)) << "the second start did not end";
}

TEST_F(BrowserSignInTest, CancelWhileTheBrowserIsOpenEndsTheWait) {
  ASSERT_FALSE(startAndVisit().empty());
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
