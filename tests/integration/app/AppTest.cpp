// The real tarvo-ai on the headless desktop: global shortcuts pressed with xdotool, the clipboard
// read with xclip, a second start handing over to the running instance.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../ax/ChildProcess.h"
#include "../ax/DesktopTestSupport.h"
#include "../relay/LocalRelayProcess.h"
#include "../support/DesktopApp.h"
#include "../support/Polling.h"
#include "../support/RelaySignIn.h"
#include "assistants/AssistantGrant.h"
#include "core/KeychainStore.h"
#include "platform/prefs/Preferences.h"
#include "platform/secrets/linux/LibsecretStore.h"
#include "support/testing/CommandOutput.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
  return tarvo::testing::anyCommandOutput(command);
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetLibraryPastSetUp();
    text_ = writeFieldNotes();
  }

  void startRelay() { relay_.start(); }
  // Call with the app running: it completes the sign-in.
  void signIn() { relay_.signIn(); }

  // The relay holds the next framing request for `delayMs`.
  void holdNextFraming(int delayMs) {
    ASSERT_EQ(relay_.relay().addRule(
                  {{"path", "v1/frame"}, {"action", "slow"}, {"delayMs", delayMs}, {"times", 1}}),
              200);
  }
  // The relay's rules not used yet: 0 once the held framing request has arrived.
  int framingRulesLeft() {
    auto answer = relay_.relay().controlAnswer("POST", "control/rules", {{"rules", nlohmann::json::array()}});
    return answer ? nlohmann::json::parse(answer->bodyText(), nullptr, false).value("rules", -1) : -1;
  }

  // Presses the capture shortcut; the press's row, or none. The sanitizer build runs the product
  // several times slower against its own budgets, and on a loaded machine a press can end with
  // nothing read in time: there such a press is made again, as the desktop tests stretch a
  // reader's budget in that build. The optimised pass holds a single press to the budgets.
  std::string pressCapture() {
    constexpr int kPresses = kSanitizerBuild ? 3 : 1;
    std::string row;
    for (int press = 0; press < kPresses; ++press) {
      const std::size_t before = timingRows().size();
      run("xdotool key --clearmodifiers super+apostrophe");
      if (!waitUntil([&] { return timingRows().size() > before; }, 45)) return {};
      row = timingRows().back();
      if (!row.ends_with(",error:nocapture")) break;
    }
    return row;
  }

  std::unique_ptr<ChildProcess> startApp() {
    auto app = startTarvo();
    // The grabs are made during launch, right after the line above.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return app;
  }

  fs::path text_;
  RelaySignIn relay_;
};

TEST_F(AppTest, CaptureShortcutWritesARowAndAClipboardBlock) {
  TestWindowProcess window({"--title", "Field Notes", "--text", text_.string()});
  ASSERT_TRUE(window.ready());
  startRelay();
  auto app = startApp();
  signIn();
  run("xdotool search --name 'Field Notes' windowactivate --sync");
  const std::string row = pressCapture();
  ASSERT_FALSE(row.empty()) << "no row after the press";
  EXPECT_NE(row.find(",tarvo-test-window,ax,"), std::string::npos) << row;
  EXPECT_TRUE(waitUntil([] { return clipboardText().find("zebra42") != std::string::npos; }, 5))
      << clipboardText();
}

TEST_F(AppTest, SecondPressWhileTheFirstHoldsTheGateWritesBusy) {
  TestWindowProcess window({"--title", "Field Notes", "--text", text_.string()});
  ASSERT_TRUE(window.ready());
  startRelay();
  auto app = startApp();
  signIn();
  // The first press holds the gate while the relay holds its framing request, however fast the build.
  holdNextFraming(5000);
  run("xdotool search --name 'Field Notes' windowactivate --sync");
  run("xdotool key --clearmodifiers super+apostrophe");
  ASSERT_TRUE(waitUntil([&] { return framingRulesLeft() == 0; }, 45));
  run("xdotool key --clearmodifiers super+apostrophe");
  ASSERT_TRUE(waitUntil([] { return timingRows().size() >= 2; }, 45));
  bool busy = false;
  for (const auto& row : timingRows()) busy = busy || row.ends_with(",busy");
  EXPECT_TRUE(busy) << timingRows().front() << "\n" << timingRows().back();
}

TEST_F(AppTest, PasteLastTypesIntoTheWindowAndGivesTheClipboardBack) {
  {
    TestWindowProcess source({"--title", "Field Notes", "--text", text_.string()});
    ASSERT_TRUE(source.ready());
    startRelay();
    auto app = startApp();
    signIn();
    run("xdotool search --name 'Field Notes' windowactivate --sync");
    pressCapture();
    const fs::path captures = home() / "Library/Application Support/Tarvo/captures";
    ASSERT_TRUE(waitUntil(
        [&] {
          std::error_code ec;
          for (const auto& entry : fs::directory_iterator(captures, ec))
            if (entry.path().extension() == ".txt") return true;
          return false;
        },
        45))
        << (timingRows().empty() ? std::string("no row") : timingRows().back());
  }
  // A new run: the saved capture is found on disk.
  const fs::path empty = home() / "empty.txt";
  std::ofstream(empty).flush();
  TestWindowProcess target({"--title", "Paste Target", "--text", empty.string()});
  ASSERT_TRUE(target.ready());
  auto app = startApp();
  setClipboardText("kept by the user");
  const std::size_t before = timingRows().size();
  run("xdotool key --clearmodifiers super+semicolon");
  ASSERT_TRUE(waitUntil([&] { return timingRows().size() > before; }, 20));
  EXPECT_TRUE(timingRows().back().ends_with(",paste")) << timingRows().back();
  EXPECT_EQ(clipboardText(), "kept by the user");
  run("xdotool search --name 'Paste Target' windowactivate --sync key --clearmodifiers ctrl+a ctrl+c");
  EXPECT_TRUE(waitUntil([] { return clipboardText().find("zebra42") != std::string::npos; }, 5))
      << clipboardText();
  EXPECT_NE(clipboardText().find("From Tarvo AI."), std::string::npos);
}

TEST_F(AppTest, SecondStartReopensTheHub) {
  auto app = startApp();
  EXPECT_EQ(run("xdotool search --name '^Tarvo AI$'"), "");
  startAgain();
  ASSERT_TRUE(waitUntil([] { return !run("xdotool search --onlyvisible --name '^Tarvo AI$'").empty(); }, 20));
}

fs::path assistantSocket() {
  return home() / "Library/Application Support/Tarvo/mcp.sock";
}

// Readable in a failure message: "exit 0", "signal 6".
std::string describe(std::optional<int> status) {
  if (!status) return "still running";
  if (WIFEXITED(*status)) return "exit " + std::to_string(WEXITSTATUS(*status));
  return "signal " + std::to_string(WTERMSIG(*status));
}

// An approved assistant: its grant in the preferences and its token in the Secret Service.
std::string approveAssistant() {
  SecretStore::installShared(std::make_shared<LibsecretStore>());
  const AssistantGrant grant = AssistantGrant::create(*Preferences::domain(kAppDomain), "Flood");
  const std::optional<std::string> token = AssistantGrant::generateToken();
  if (!token || !KeychainStore(keychain_items::assistantCredential, grant.id).write(*token)) return {};
  return *token;
}

// One assistant connection with many capture requests queued at once; reads whatever comes back.
class Flooder {
 public:
  Flooder(const fs::path& socket, const std::string& token, int requests) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return;
    std::string lines;
    for (int id = 1; id <= requests; ++id) {
      lines += nlohmann::json{{"jsonrpc", "2.0"},
                              {"id", id},
                              {"method", "tools/call"},
                              {"params", {{"name", "tarvo_capture"}, {"arguments", {{"copy", true}}}}},
                              {"veskToken", token}}
                   .dump() +
               "\n";
    }
    std::string_view rest = lines;
    while (!rest.empty()) {
      const ssize_t n = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    reader_ = std::thread([this] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(fd_, buffer, sizeof buffer)) > 0)
        replies_ += static_cast<int>(std::count(buffer, buffer + n, '\n'));
    });
  }
  ~Flooder() {
    ::shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    ::close(fd_);
  }
  int replies() const { return replies_.load(); }

 private:
  int fd_ = -1;
  std::thread reader_;
  std::atomic<int> replies_{0};
};

TEST_F(AppTest, QuitWhileAssistantsFloodTheSocketEndsCleanly) {
  const std::string token = approveAssistant();
  ASSERT_FALSE(token.empty());
  auto app = startApp();
  ASSERT_TRUE(waitUntil([] { return fs::exists(assistantSocket()); }, 20));
  std::vector<std::unique_ptr<Flooder>> flooders;
  for (int i = 0; i < 4; ++i) flooders.push_back(std::make_unique<Flooder>(assistantSocket(), token, 200));
  ASSERT_TRUE(waitUntil(
      [&] {
        return std::all_of(flooders.begin(), flooders.end(), [](const auto& f) { return f->replies() > 0; });
      },
      60));
  ::kill(app->pid(), SIGTERM);
  EXPECT_EQ(describe(app->waitForExit(30)), "exit 0");
  EXPECT_FALSE(fs::exists(assistantSocket()));
}

TEST_F(AppTest, QuitWhileACaptureWaitsForTheRelayEndsCleanly) {
  TestWindowProcess window({"--title", "Field Notes", "--text", text_.string()});
  ASSERT_TRUE(window.ready());
  startRelay();
  auto app = startApp();
  signIn();
  holdNextFraming(60000);
  run("xdotool search --name 'Field Notes' windowactivate --sync");
  run("xdotool key --clearmodifiers super+apostrophe");
  ASSERT_TRUE(waitUntil([&] { return framingRulesLeft() == 0; }, 45));
  ::kill(app->pid(), SIGTERM);
  relay_.stop();  // the held request ends now, while the application is shutting down
  EXPECT_EQ(describe(app->waitForExit(30)), "exit 0");
}

class QuitSignalTest : public AppTest, public ::testing::WithParamInterface<int> {};

// A session's logout (or a terminal) ends the application the way its Quit item does.
TEST_P(QuitSignalTest, EndsTheApplicationLikeQuit) {
  auto app = startApp();
  ASSERT_TRUE(waitUntil([] { return fs::exists(assistantSocket()); }, 20));
  ::kill(app->pid(), GetParam());
  const std::optional<int> status = app->waitForExit(30);
  EXPECT_EQ(describe(status), "exit 0");
  EXPECT_FALSE(fs::exists(assistantSocket())) << "the assistant server was stopped";
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace tarvo::testing
