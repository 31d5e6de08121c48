/*
 * Runs the server controller, its request context and the assistants settings model against fake
 * preferences, secrets, workspace and screen, while the socket lies on disk under a temporary
 * HOME. Work meant for the GUI thread waits in a manual executor until a test drains it, so tests
 * start something, pump the executor until a condition holds, then check. Two wrappers around the
 * fake secrets store provoke what it does not do by itself: one fails chosen calls, the other
 * holds calls and notes their thread. The controller is one object for the whole process, so the
 * fixture stops it after each test, before the shared services it uses go away.
 */
#include "assistants/MCPServerController.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <set>
#include <thread>

#include "assistants/AssistantsModel.h"
#include "core/KeychainStore.h"
#include "platform/prefs/FakePreferences.h"
#include "platform/screen/FakeScreen.h"
#include "platform/secrets/FakeSecretStore.h"
#include "platform/workspace/FakeWorkspace.h"
#include "support/ManualExecutor.h"
#include "support/Scheduler.h"
#include "support/testing/TempDir.h"

namespace tarvo {
namespace {

// The two services a token item can lie under; the account is the grant's id in both.
const std::string kCurrent = keychain_items::assistantCredential;
const std::string kFormer = keychain_items::formerAssistantCredential;

// Secrets whose reads fail for chosen accounts.
class PickyStore final : public SecretStore {
 public:
  // Public so that tests can plant and inspect items directly, past the failures configured below.
  std::shared_ptr<FakeSecretStore> inner = std::make_shared<FakeSecretStore>();
  // Grant ids whose reads fail. Writes for them still go through.
  std::set<std::string> failingAccounts;
  // Chosen by service, not account, so a write can be made to fail for a grant whose id does not
  // exist yet.
  std::set<std::string> failingWrites;
  SecretReadResult read(std::string_view service, std::string_view account) override {
    // Fails with a status of its own instead of acting as if the item were absent; the token match
    // has to tell the two apart.
    if (failingAccounts.count(std::string(account))) return {secret_status::interactionNotAllowed, {}};
    return inner->read(service, account);
  }
  std::int32_t write(std::string_view service, std::string_view account, std::string_view value) override {
    if (failingWrites.count(std::string(service))) return secret_status::notAvailable;
    return inner->write(service, account, value);
  }
  std::int32_t remove(std::string_view service, std::string_view account) override {
    return inner->remove(service, account);
  }
  std::int32_t presence(std::string_view service, std::string_view account) override {
    return inner->presence(service, account);
  }
};

// Secrets that note whether the GUI thread ever called them and can hold every call at a gate.
class WatchedStore final : public SecretStore {
 public:
  // Keeps a reference, so the executor must outlive the store. The fixture's does: TearDown
  // uninstalls the store while the executor is still alive.
  explicit WatchedStore(const MainExecutor& main) : main_(main) {}
  std::shared_ptr<FakeSecretStore> inner = std::make_shared<FakeSecretStore>();
  // Stays set once a call came from the GUI thread. Atomic, since workers and the test touch it at
  // the same time.
  std::atomic<bool> calledOnGuiThread{false};
  // Counts calls on arrival, before they wait at the gate, so a test can tell that a call is being
  // held.
  std::atomic<int> entered{0};

  // Stops calls that arrive from now on; one already past the gate runs to its end.
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    // Wakes every waiting call, and does so after the lock is gone so that they need not queue for
    // it at once.
    released_.notify_all();
  }

  SecretReadResult read(std::string_view service, std::string_view account) override {
    enter();
    return inner->read(service, account);
  }
  std::int32_t write(std::string_view service, std::string_view account, std::string_view value) override {
    enter();
    return inner->write(service, account, value);
  }
  std::int32_t remove(std::string_view service, std::string_view account) override {
    enter();
    return inner->remove(service, account);
  }
  std::int32_t presence(std::string_view service, std::string_view account) override {
    enter();
    return inner->presence(service, account);
  }

 private:
  // Each operation passes here before reaching the inner store. The thread is noted before the
  // wait, so a wrong caller is recorded even while it is held.
  void enter() {
    if (main_.isMainThread()) calledOnGuiThread = true;
    ++entered;
    // Guards only the flag and ends with this function, so the inner store is called without it.
    // The wait gives it up meanwhile, which lets release() get in.
    std::unique_lock lock(mutex_);
    // Bounded, so that a call held on the GUI thread fails the test instead of hanging it.
    released_.wait_for(lock, std::chrono::seconds(10), [&] { return !held_; });
  }

  const MainExecutor& main_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
};

class MCPServerControllerTest : public ::testing::Test {
 protected:
  testing::TempDir temp_{"tarvo-ctl"};

  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    home_ = temp_.path();
    // Copied at once, because the setenv below may invalidate the pointer getenv returned.
    if (const char* h = std::getenv("HOME")) oldHome_ = h;
    ::setenv("HOME", home_.c_str(), 1);
    // Code under test reaches secrets through the shared store, so this must come before a start
    // or a token match.
    SecretStore::installShared(secrets_);
    MainExecutor::setShared(&main_);
  }
  // The order matters: the controller stops while its store and executor are still installed, then
  // the drain runs callbacks left in the queue, and only then are both uninstalled.
  void TearDown() override {
    MCPServerController::shared().stop();
    main_.drain();
    MainExecutor::setShared(nullptr);
    SecretStore::installShared(nullptr);
    if (oldHome_) ::setenv("HOME", oldHome_->c_str(), 1);
  }

  // The returned copy predates the revocation and does not show it; compare against stored() when
  // the flag matters.
  AssistantGrant grant(const std::string& name, bool revoked = false) {
    auto g = AssistantGrant::create(prefs_, name);
    if (revoked) AssistantGrant::revoke(prefs_, g.id);
    return g;
  }
  // Reads the preferences afresh, not a model's view of them, and holds the store lock until the
  // list has been loaded.
  std::vector<AssistantGrant> stored() {
    std::lock_guard lock(AssistantGrant::storeLock());
    return AssistantGrant::loadAll(prefs_).grants;
  }
  // Lets the model's secrets work finish and its result arrive.
  void settle(const AssistantsModel& model) {
    // A failed ASSERT here leaves only this helper; the calling test goes on to its next check.
    ASSERT_TRUE(main_.drainUntil([&] { return !model.isWorking(); }));
  }
  // Replaces the fixture's secrets_ for the rest of the test, so items must be planted through the
  // returned store.
  std::shared_ptr<WatchedStore> watchSecrets() {
    auto store = std::make_shared<WatchedStore>(main_);
    SecretStore::installShared(store);
    return store;
  }

  // One request line over the socket, one reply line back.
  std::string exchange(const std::string& path, const std::string& line) {
    // Blocks the test's GUI thread without draining the executor, so the server has to answer
    // without its help. Flashes caused by the request stay queued until the next drain.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The field holds about a hundred bytes (108 on Linux), so the temporary HOME must stay short:
    // a longer path would be cut and the connect would fail.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Limits each read to five seconds. On a timeout the loop below ends and the reply comes back
    // empty or partial instead of the test hanging.
    timeval bound{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    const std::string out = line + "\n";
    EXPECT_EQ(::write(fd, out.data(), out.size()), static_cast<ssize_t>(out.size()));
    std::string reply;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') reply.push_back(c);
    ::close(fd);
    return reply;
  }

  std::filesystem::path home_;
  // Empty when HOME was not set before the test.
  std::optional<std::string> oldHome_;
  FakePreferenceDomain prefs_;
  std::shared_ptr<PickyStore> secrets_ = std::make_shared<PickyStore>();
  ManualExecutor main_;
};

TEST_F(MCPServerControllerTest, TokenMatchTable) {
  const auto a = grant("A");
  const auto b = grant("B", /*revoked=*/true);
  const auto c = grant("C");
  secrets_->inner->put(kCurrent, a.id, "token-a");
  secrets_->inner->put(kFormer, b.id, "token-b");   // only under the former service
  secrets_->inner->put(kCurrent, c.id, "token-a");  // same token as A: A comes first
  // Read back from the store because b itself was copied before it was revoked.
  const auto bRevoked = stored()[1];

  EXPECT_EQ(MCPServerController::matchToken(prefs_, "token-a"), TokenLookupResult::matched(stored()[0]));
  EXPECT_EQ(MCPServerController::matchToken(prefs_, "token-b"), TokenLookupResult::matched(bRevoked))
      << "revoked grants are matched; the handler refuses them";
  // A prefix of both stored tokens, so this shows that the whole token is compared.
  EXPECT_EQ(MCPServerController::matchToken(prefs_, "token-"), TokenLookupResult::noMatch());

  // With A unreadable the search goes on: B holds "token-b", C holds "token-a", so C is the match.
  secrets_->failingAccounts = {a.id};
  EXPECT_EQ(MCPServerController::matchToken(prefs_, "token-a"), TokenLookupResult::matched(stored()[2]))
      << "a match on a later grant wins over an earlier failure";
  // No readable item matches, but A's could not be checked, so the answer is "unavailable" and not
  // a firm "no match".
  EXPECT_EQ(MCPServerController::matchToken(prefs_, "other"), TokenLookupResult::keychainUnavailable());
}

TEST_F(MCPServerControllerTest, NoGrantsNoMatchAndNoSecretsRead) {
  // Empties the call record so that it shows only what matchToken does; without grants there is no
  // account to ask for.
  secrets_->inner->clearCalls();
  EXPECT_EQ(MCPServerController::matchToken(prefs_, "anything"), TokenLookupResult::noMatch());
  EXPECT_TRUE(secrets_->inner->calls().empty());
}

TEST_F(MCPServerControllerTest, ContextDefaults) {
  MCPServerEnvironment env;
  auto context = MCPServerController::makeContext(env, prefs_, "com.tarvoai.mac", nullptr,
                                                  std::make_shared<MCPRefusalBurstGate>(), {}, {});
  EXPECT_EQ(context.hotkeyDescription(), "not set");
  env.hotkeyDescription = [] { return std::optional<std::string>("Super+'"); };
  context = MCPServerController::makeContext(env, prefs_, "x", nullptr,
                                             std::make_shared<MCPRefusalBurstGate>(), {}, {});
  EXPECT_EQ(context.hotkeyDescription(), "Super+'");
  EXPECT_FALSE(context.recentCaptureForID(""));
  // Nothing has been written to the preferences, so this is the switch's default.
  EXPECT_TRUE(context.isWindowPictureEnabled());
  EXPECT_EQ(MCPServerController::ownBundleID().empty(), false);
}

TEST_F(MCPServerControllerTest, StartServesMovesFormerTokensAndStopRemovesTheSocket) {
  const auto a = grant("Claude");
  secrets_->inner->put(kFormer, a.id, "token-a");
  const std::string path = (home_ / "Library/Application Support/Tarvo/mcp.sock").string();
  int successes = 0;
  MCPServerEnvironment env;
  auto& controller = MCPServerController::shared();
  controller.start(env, prefs_, [&] { ++successes; }, {});
  // Serving begins only after the worker has moved the tokens and the second half of the start has
  // run in this drain, so the checks below need no further wait.
  ASSERT_TRUE(main_.drainUntil([&] { return controller.isServing(); }));
  EXPECT_EQ(secrets_->inner->item(kCurrent, a.id), "token-a") << "the former item was moved at start";
  EXPECT_FALSE(secrets_->inner->item(kFormer, a.id));

  EXPECT_EQ(Json::parse(exchange(path, R"({"jsonrpc":"2.0","id":1,"method":"ping","veskToken":"token-a"})")),
            Json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
  // Carries no token, so it is refused with an error reply; the connection still gets its answer.
  EXPECT_EQ(Json::parse(exchange(path, R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"))["error"]["code"],
            -32001);
  EXPECT_EQ(
      Json::parse(exchange(
          path,
          R"({"jsonrpc":"2.0","id":3,"method":"initialize","veskToken":"token-a"})"))["result"]["serverInfo"]
                                                                                     ["name"],
      "tarvo");
  EXPECT_TRUE(stored()[0].lastCallAt.has_value());
  main_.drain();
  // Three requests went in, one of them refused, yet a single flash came out.
  EXPECT_EQ(successes, 1) << "the flash ran on the main executor";

  controller.start(env, prefs_, {}, {});  // a second start leaves the running server in place
  EXPECT_TRUE(controller.isServing());
  EXPECT_EQ(Json::parse(exchange(path, R"({"id":4,"method":"ping","veskToken":"token-a"})"))["id"], 4);

  controller.stop();
  EXPECT_FALSE(controller.isServing());
  EXPECT_FALSE(std::filesystem::exists(path));
  controller.stop();  // without a server: only the tracker
}

TEST_F(MCPServerControllerTest, TheTokenMoveStaysOffTheGuiThread) {
  auto secrets = watchSecrets();
  const auto a = grant("Claude");
  secrets->inner->put(kFormer, a.id, "token-a");
  auto& controller = MCPServerController::shared();
  controller.start(MCPServerEnvironment(), prefs_, {}, {});
  ASSERT_TRUE(main_.drainUntil([&] { return controller.isServing(); }));
  EXPECT_EQ(secrets->inner->item(kCurrent, a.id), "token-a");
  EXPECT_FALSE(secrets->inner->item(kFormer, a.id));
  // Without this the next check could pass simply because no call was made.
  EXPECT_GT(secrets->entered, 0);
  EXPECT_FALSE(secrets->calledOnGuiThread);
}

TEST_F(MCPServerControllerTest, QuittingDuringTheTokenMoveStartsNoServer) {
  auto secrets = watchSecrets();
  // Two grants, so that a second one is still to be moved when the stop arrives during the first.
  for (const char* name : {"A", "B"}) secrets->inner->put(kFormer, grant(name).id, "token");
  const std::string path = (home_ / "Library/Application Support/Tarvo/mcp.sock").string();
  auto& controller = MCPServerController::shared();
  secrets->hold();
  controller.start(MCPServerEnvironment(), prefs_, {}, {});
  // Makes sure the worker is inside the store; otherwise the stop might come before the move has
  // begun.
  ASSERT_TRUE(main_.drainUntil([&] { return secrets->entered > 0; }));
  // Needs its own thread, since stop() waits for the call in flight and this thread could not open
  // the gate meanwhile.
  std::thread releaser([&] { secrets->release(); });  // before or during the stop: both must be safe
  controller.stop();
  releaser.join();
  const int callsAtStop = secrets->entered;
  // Runs a second half of the start that may already be queued; the stop has made it outdated, so
  // it must not create a server.
  main_.drain();
  EXPECT_FALSE(controller.isServing());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(secrets->entered, callsAtStop) << "nothing reached the secrets store after the stop";
  EXPECT_FALSE(secrets->calledOnGuiThread);
}

TEST_F(MCPServerControllerTest, EmptyHistoryLeavesNothingToCaptureOrPicture) {
  const auto a = grant("Claude");
  secrets_->inner->put(kCurrent, a.id, "token-a");
  auto workspace = std::make_shared<FakeWorkspace>();
  auto screen = std::make_shared<screen::FakeScreen>();
  MCPServerEnvironment::Services services;
  services.workspace = workspace;
  services.screen = screen;
  MCPServerEnvironment env = MCPServerEnvironment::live(services, prefs_);
  ManualScheduler scheduler;
  CaptureGate gate(std::make_shared<SchedulerGateTimer>(scheduler), [] { return Clock::system().now(); });
  // The environment only borrows the gate. The context built from it is declared later and so is
  // destroyed first.
  env.capture.gate = &gate;
  int warnings = 0;
  // The tracker has no notifier and hears of no activation, which keeps the history empty.
  const auto context = MCPServerController::makeContext(
      env, prefs_, "com.tarvoai.mac", std::make_shared<AppActivationTracker>(nullptr),
      std::make_shared<MCPRefusalBurstGate>(), {}, [&] { ++warnings; });

  for (const char* tool : {"tarvo_capture", "tarvo_window_image"}) {
    const Json call{{"jsonrpc", "2.0"},
                    {"id", 1},
                    {"method", "tools/call"},
                    {"veskToken", "token-a"},
                    {"params", {{"name", tool}}}};
    // Calls the handler directly, with no socket or server thread in between.
    const auto reply = MCPRequestHandler::handle(call.dump(), context);
    ASSERT_TRUE(reply) << tool;
    EXPECT_EQ(Json::parse(*reply)["error"],
              (Json{{"code", -32600}, {"message", "Nothing else to capture right now"}}))
        << tool;
  }
  main_.drain();
  // One warning for each refused tool, both delivered by the drain above.
  EXPECT_EQ(warnings, 2);
  EXPECT_EQ(gate.currentHold(), nullptr);
}

TEST_F(MCPServerControllerTest, LiveEnvironmentAsksTheDesktopServices) {
  auto workspace = std::make_shared<FakeWorkspace>();
  workspace->setFrontmost(RunningApplication{"org.gnome.TextEditor", "Text Editor", 20});
  workspace->setRunning({{"org.gnome.TextEditor", "Text Editor", 20}});
  auto screen = std::make_shared<screen::FakeScreen>();
  // The 20 is also the number of the running application and of the history entry below, which
  // ties the window to them.
  screen->windows = std::vector<screen::WindowInfo>{{7, 20, "notes", {0, 0, 3200, 1000}, 0}};
  MCPServerEnvironment::Services services;
  services.workspace = workspace;
  services.screen = screen;
  const MCPServerEnvironment env = MCPServerEnvironment::live(services, prefs_);

  EXPECT_EQ(env.frontmostBundleID(), "org.gnome.TextEditor");
  EXPECT_TRUE(env.screenRecordingGranted());
  EXPECT_FALSE(env.accessibilityTrusted()) << "no accessibility service: not trusted";
  const auto picture =
      WindowPicture::take(env.windowPicture, std::string("Text Editor"), {{"org.gnome.TextEditor", 20, {}}},
                          std::string("com.assistant"), "com.tarvoai.mac");
  ASSERT_TRUE(picture) << static_cast<int>(picture.error());
  // The 3200x1000 window comes out at half size each way, with its proportions kept.
  EXPECT_EQ(screen::FakeScreen::text(picture->png), "PNG 1600x500");
  EXPECT_EQ(picture->appName, "Text Editor");
  // Changed after the environment was built, so the refusal shows that the permission is asked for
  // anew and not remembered.
  screen->permitted = false;
  EXPECT_EQ(WindowPicture::readiness(env.windowPicture), WindowPictureError::noScreenRecording);
}

// ---- the assistants settings model ----

TEST_F(MCPServerControllerTest, ModelAddsAnAssistantAndShowsItsTokenOnce) {
  AssistantsModel model(main_, prefs_);
  EXPECT_TRUE(model.grants().empty());
  EXPECT_FALSE(model.masterSwitchEnabled());
  EXPECT_TRUE(model.windowPictureEnabled());
  int announced = 0;
  QObject::connect(&model, &AssistantsModel::changed, [&] { ++announced; });

  model.setIsAddingAssistant(true);
  model.setNewAssistantName(" \n\t ");
  model.confirmAdd();
  EXPECT_TRUE(model.isAddingAssistant()) << "a blank name leaves the sheet open";
  EXPECT_TRUE(stored().empty());

  // Only the outer blanks are trimmed; the space inside the name stays.
  model.setNewAssistantName("  Claude Code \n");
  model.confirmAdd();
  settle(model);
  EXPECT_FALSE(model.isAddingAssistant());
  ASSERT_EQ(model.grants().size(), 1u);
  EXPECT_EQ(model.grants()[0].name, "Claude Code");
  EXPECT_TRUE(model.masterSwitchEnabled());
  ASSERT_TRUE(model.justIssued());
  EXPECT_EQ(model.justIssued()->name, "Claude Code");
  EXPECT_EQ(model.justIssued()->token.size(), 43u);
  EXPECT_EQ(secrets_->inner->item(kCurrent, model.grants()[0].id), model.justIssued()->token);
  EXPECT_FALSE(model.addError());

  // Copied, because the next issue replaces the token the model shows.
  const std::string first = model.justIssued()->token;
  model.setNewAssistantName("Cursor");
  model.confirmAdd();
  settle(model);
  EXPECT_EQ(model.grants().size(), 2u);
  EXPECT_NE(model.justIssued()->token, first);
  EXPECT_EQ(model.justIssued()->name, "Cursor");
  EXPECT_GT(announced, 0);

  // Changes the preferences behind the model's back; refresh() makes it read them again.
  AssistantGrant::revoke(prefs_, model.grants()[0].id);
  model.refresh();
  EXPECT_TRUE(model.grants()[0].revoked);
  AssistantGrant::remove(prefs_, model.grants()[0].id);
  model.refresh();
  EXPECT_EQ(model.grants().size(), 1u);
}

TEST_F(MCPServerControllerTest, ModelIssuesNothingWhenTheTokenCannotBeStored) {
  secrets_->failingWrites = {kCurrent};
  AssistantsModel model(main_, prefs_);
  model.setIsAddingAssistant(true);
  model.setNewAssistantName("Claude");
  model.confirmAdd();
  settle(model);
  EXPECT_FALSE(model.justIssued());
  EXPECT_TRUE(model.addError());
  EXPECT_TRUE(model.isAddingAssistant());
  EXPECT_TRUE(stored().empty()) << "the grant was undone";
  EXPECT_TRUE(model.grants().empty());
  EXPECT_FALSE(model.masterSwitchEnabled()) << "the switch the first grant turned on is put back";
  EXPECT_EQ(secrets_->inner->itemCount(), 0u);
}

TEST_F(MCPServerControllerTest, ModelIssuesNothingWhenTheGrantCannotBeSaved) {
  // A stored list that cannot be parsed makes saving the new grant fail, and that must happen
  // before a token is written.
  prefs_.set(kAssistantGrantsKey, "not json");
  AssistantsModel model(main_, prefs_);
  model.setNewAssistantName("Claude");
  model.confirmAdd();
  settle(model);
  EXPECT_FALSE(model.justIssued());
  EXPECT_TRUE(model.addError());
  EXPECT_EQ(secrets_->inner->itemCount(), 0u) << "no token item is written for an unsaved grant";
}

TEST_F(MCPServerControllerTest, ModelStoresAndRemovesTokensOffTheGuiThread) {
  auto secrets = watchSecrets();
  AssistantsModel model(main_, prefs_);
  model.setIsAddingAssistant(true);
  model.setNewAssistantName("Claude");
  secrets->hold();
  model.confirmAdd();
  // Must be ignored; the single grant counted below proves it.
  model.confirmAdd();  // a second tap while the first is being stored
  ASSERT_TRUE(main_.drainUntil([&] { return secrets->entered > 0; }));
  EXPECT_TRUE(model.isAddingAssistant()) << "nothing is published before the token item is stored";
  EXPECT_FALSE(model.justIssued());
  secrets->release();
  settle(model);
  ASSERT_TRUE(model.justIssued());
  EXPECT_FALSE(model.isAddingAssistant());
  ASSERT_EQ(model.grants().size(), 1u);
  const std::string id = model.grants()[0].id;
  EXPECT_EQ(secrets->inner->item(kCurrent, id), model.justIssued()->token);

  // Puts a former item beside the current one, so the empty store at the end shows that removal
  // takes both.
  secrets->inner->put(kFormer, id, "old");
  model.removeGrant(id);
  settle(model);
  EXPECT_TRUE(model.grants().empty());
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(secrets->inner->itemCount(), 0u);
  EXPECT_FALSE(secrets->calledOnGuiThread);
}

TEST_F(MCPServerControllerTest, ModelGoneWhileItsTokenIsStored) {
  auto secrets = watchSecrets();
  auto model = std::make_unique<AssistantsModel>(main_, prefs_);
  model->setNewAssistantName("Claude");
  secrets->hold();
  model->confirmAdd();
  ASSERT_TRUE(main_.drainUntil([&] { return secrets->entered > 0; }));
  // Opens the gate from another thread in case the destruction has to wait for the held call.
  std::thread releaser([&] { secrets->release(); });  // before or during the destruction
  model.reset();                                      // the page closes
  releaser.join();
  main_.drain();  // the late result must not reach the gone model (the sanitizers watch)
  EXPECT_FALSE(secrets->calledOnGuiThread);
}

TEST_F(MCPServerControllerTest, ModelWindowPictureSwitch) {
  AssistantsModel model(main_, prefs_);
  model.setWindowPictureEnabled(false);
  EXPECT_FALSE(model.windowPictureEnabled());
  EXPECT_FALSE(WindowPicture::isEnabled(prefs_));
  // A second model over the same preferences shows that the choice was stored and not just kept in
  // the first.
  AssistantsModel fresh(main_, prefs_);
  EXPECT_FALSE(fresh.windowPictureEnabled());
}

}  // namespace
}  // namespace tarvo
