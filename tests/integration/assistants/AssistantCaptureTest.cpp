// An assistant's capture on the real desktop: the official MCP SDK client calls tarvo_capture
// through tarvo-mcp while the assistant's own window (another process) is in front, and gets the
// window the user was in before: its header and its text, read through AT-SPI and framed by the
// local relay.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>

#include "../ax/ChildProcess.h"
#include "../ax/DesktopTestSupport.h"
#include "../relay/LocalRelayProcess.h"
#include "MCPTestServer.h"
#include "account/SessionManager.h"
#include "app/WorkspaceActivationNotifier.h"
#include "platform/ax/linux/AtspiAccessibility.h"
#include "platform/screen/linux/X11Screen.h"
#include "platform/secrets/linux/LibsecretStore.h"
#include "relay/RelayTransport.h"
#include "support/Scheduler.h"

namespace tarvo::testing {
namespace {

using Json = nlohmann::json;

const std::string kDocument =
    "The user was reading this document before asking the assistant. It is long enough for every "
    "threshold of the reader.\nIts second line ends here.";
const std::string kAssistantText = "The assistant's own window says this and must never be captured.";

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new testing::CoreApplicationEnvironment);

// The applications the workspace saw come to the front, in order.
class ActivationLog {
 public:
  void add(const RunningApplication& app) {
    std::lock_guard lock(mutex_);
    seen_.insert(app.bundleID);
    changed_.notify_all();
  }
  bool waitFor(const std::string& bundleID) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return seen_.count(bundleID) > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> seen_;
};

TEST(AssistantCaptureTest, CaptureReadsTheWindowTheUserWasInWhileTheAssistantIsInFront) {
  ASSERT_EQ(ensureMCPSDK(buildDir() / "mcp-sdk"), "");
  ASSERT_TRUE(std::filesystem::exists(bridgePath())) << bridgePath();

  LocalRelayProcess relay;
  ASSERT_TRUE(relay.ready()) << relay.error();
  ASSERT_TRUE(relay.installPromptTemplate());
  auto base = relayBaseURL();
  ASSERT_TRUE(base);
  const std::string service = "com.tarvoai.test.assistantcapture." + std::to_string(getpid());
  std::shared_ptr<SecretStore> secrets = std::make_shared<LibsecretStore>();
  SessionManager::Dependencies d;
  d.store = std::make_shared<KeychainSessionStore>(KeychainStore(service + ".session", "user", secrets));
  d.pending =
      std::make_shared<KeychainPendingSignInStore>(KeychainStore(service + ".pending", "user", secrets));
  d.client.emplace(*base, std::make_shared<URLSessionRelayTransport>(true));
  auto session = std::make_shared<SessionManager>(std::move(d));
  ASSERT_TRUE(session->requestEmailLink("ann@example.com"));
  auto link = relay.lastLinkToken();
  ASSERT_TRUE(link);
  ASSERT_TRUE(session->completeEmailLink(*link));

  // The capture gate keeps its scheduler for the process (its hold time-out never fires here), and
  // the workspace outlives the server's activation tracker, so it delivers through an executor
  // that is never destroyed.
  static auto* const timers = new ManualScheduler;
  Scheduler::setShared(timers);
  static auto* const delivery = new InlineExecutor;
  auto workspace = std::make_shared<X11Workspace>(*delivery);
  ASSERT_TRUE(workspace->connected());
  auto log = std::make_shared<ActivationLog>();
  {
    MCPTestServer server([&](MCPServerEnvironment& env, PreferenceDomain& preferences) {
      MCPServerEnvironment::Services services;
      services.screen = std::make_shared<screen::X11Screen>();
      services.accessibility = std::make_shared<ax::AtspiAccessibility>(services.screen);
      services.workspace = workspace;
      services.relayTransport = std::make_shared<URLSessionRelayTransport>(true);
      services.session = session;
      services.activationNotifier = std::make_shared<WorkspaceActivationNotifier>(workspace);
      env = MCPServerEnvironment::live(services, preferences);
    });
    ASSERT_TRUE(server.serving());
    // Registered after the server's tracker, so it hears of each activation after the tracker.
    const auto token =
        workspace->addActivationObserver([log](const RunningApplication& app) { log->add(app); });

    TestWindowProcess document({"--text", writeScratch("document", kDocument), "--title", "Capture Target"});
    ASSERT_TRUE(document.ready()) << document.error();
    ASSERT_TRUE(log->waitFor("tarvo-test-window"));
    TestWindowProcess assistant({"--text", writeScratch("assistant", kAssistantText), "--title", "Assistant",
                                 "--app-name", "tarvo-assistant-stand-in"});
    ASSERT_TRUE(assistant.ready()) << assistant.error();
    ASSERT_TRUE(log->waitFor("tarvo-assistant-stand-in"));
    ASSERT_EQ(workspace->frontmostApplication()->pid, assistant.pid())
        << "the assistant's window is in front";

    const auto run = runInteropScript(server.socketPath(), server.token(), "capture");
    workspace->removeActivationObserver(token);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Json seen = scriptReport(run.output);
    ASSERT_TRUE(seen.is_object()) << run.output;
    Json& capture = seen["capture"];
    ASSERT_TRUE(capture.is_object()) << run.output;
    ASSERT_NE(capture["isError"], true) << capture.dump();
    EXPECT_EQ(capture["app"], "tarvo-test-window") << capture.dump();
    EXPECT_EQ(capture["path"], "ax");
    EXPECT_EQ(capture["header"].get<std::string>().rfind("tarvo-test-window, window \"Capture Target\": ", 0),
              0u)
        << capture.dump();
    const std::string text = capture["text"].get<std::string>();
    EXPECT_NE(text.find(kDocument), std::string::npos) << text;
    EXPECT_EQ(text.find(kAssistantText), std::string::npos) << text;
  }
  secrets->remove(service + ".session", "user");
  secrets->remove(service + ".pending", "user");
}

}  // namespace
}  // namespace tarvo::testing
