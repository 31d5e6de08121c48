// The real tarvo-ai's settings page on the headless desktop: a shortcut recorded with synthetic
// keys moves the global grab; an assistant added on the page reaches the application through
// tarvo-mcp with the token taken from the copied snippet, until it is revoked or switched off.
// There is no tray host here, so the Hub is opened by a second start.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "../support/AtspiDriver.h"
#include "../support/DesktopApp.h"
#include "../support/Polling.h"
#include "platform/hotkeys/linux/X11GlobalHotkeys.h"
#include "support/ManualExecutor.h"
#include "support/testing/CommandOutput.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;
using hotkeys::GrabOutcome;
using hotkeys::Shortcut;

std::string run(const std::string& command) {
  return anyCommandOutput(command);
}

// The parse runs with exceptions off, so an absent or half-written file gives a discarded value,
// which is not an object. That case and a missing key both return null, which equals neither true
// nor false, so a caller polling for either value keeps waiting.
nlohmann::json storedPreference(const char* key) {
  std::ifstream in(preferencesFile());
  const auto prefs = nlohmann::json::parse(in, nullptr, false);
  return prefs.is_object() && prefs.contains(key) ? prefs[key] : nlohmann::json();
}

// An absent or non-string value becomes an empty string, so this can be polled before anything has
// been recorded.
std::string storedCaptureShortcut() {
  const auto value = storedPreference("capture");
  return value.is_string() ? value.get<std::string>() : std::string();
}

// Whether another client (the application) holds a key combination: our own grab is refused.
GrabOutcome probe(const Shortcut& shortcut) {
  ManualExecutor executor;
  hotkeys::X11GlobalHotkeys grabs(executor);
  const GrabOutcome outcome = grabs.bind("probe", shortcut, [] {});
  // Gives the combination up at once, so a probe that succeeded does not itself keep the
  // application from taking the keys.
  grabs.unbind("probe");
  return outcome;
}

// One "initialize" through tarvo-mcp with `token`: the reply line.
nlohmann::json initializeThroughBridge(const std::string& token) {
  // Each call runs its own bridge process, with the token passed only through that process's
  // environment.
  QProcess bridge;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TARVO_TOKEN"), QString::fromStdString(token));
  bridge.setProcessEnvironment(env);
  bridge.start(QString::fromStdString(buildBinary("tarvo-mcp")), {});
  // Null satisfies neither answered() nor refused(), so a bridge that never started fails both
  // kinds of expectation.
  if (!bridge.waitForStarted(10000)) return {};
  bridge.write(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05",)"
               R"("capabilities":{},"clientInfo":{"name":"desktop-test","version":"1"}}})"
               "\n");
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Output can arrive in pieces, so chunks are joined until a newline shows the reply is complete.
  // The short waits let the 20 s deadline be checked in between.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    if (bridge.waitForReadyRead(500)) line += bridge.readAllStandardOutput().toStdString();
  }
  // Input is closed only after the reply has been read or the deadline has passed. The bridge then
  // has 5 s to end by itself before it is killed.
  bridge.closeWriteChannel();
  if (!bridge.waitForFinished(5000)) bridge.kill();
  // With no newline, find() gives npos and substr() takes the whole text; empty or cut-off JSON
  // then parses to a discarded value instead of throwing.
  return nlohmann::json::parse(line.substr(0, line.find('\n')), nullptr, false);
}

bool answered(const nlohmann::json& reply) {
  return reply.is_object() && reply.contains("result") && reply["result"].contains("serverInfo");
}
// Not the opposite of answered(): an explicit error object is required, so silence or a broken
// reply does not pass as a refusal.
bool refused(const nlohmann::json& reply) {
  return reply.is_object() && reply.contains("error") && !reply.contains("result");
}

class ShortcutAndAssistantSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetLibraryPastSetUp();
    serveAccessibilityTree();
    app_ = startTarvo();
    // A failure recorded inside startTarvo() does not leave this function by itself; stopping here
    // keeps app_ from being used after a failed start.
    ASSERT_FALSE(HasFailure());
    startAgain();
    ASSERT_TRUE(driver_.connected());
    root_ = driver_.application(app_->pid());
    ASSERT_TRUE(root_);
    ASSERT_TRUE(openSection(driver_, *root_, QStringLiteral("Settings")));
  }
  void TearDown() override { app_.reset(); }

  // Tries each role for up to 2 s, so a name that is nowhere costs about 6 s. It then records a
  // failure and returns an empty node, and the test carries on until its own assertion on the
  // press.
  AtspiDriver::Node button(const QString& name) {
    for (const char* role : {"push button", "toggle button", "check box"}) {
      if (auto found = driver_.find(*root_, QString::fromLatin1(role), name, 2)) return *found;
    }
    ADD_FAILURE() << "no button " << name.toStdString();
    return {};
  }
  // Anything answered by the application's GUI thread comes after the events it was handling.
  void roundTrip() { driver_.texts(*root_); }

  // Records a chord in the capture row's recorder.
  void record(const std::string& keys) {
    auto recorder =
        driver_.find(*root_, QStringLiteral("push button"), QStringLiteral("Capture what's on screen"), 20);
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(driver_.press(*recorder));  // clicks a moment later
    // The press takes effect later, so the keys must wait until the description shows that the
    // recorder is listening; sent sooner, the chord could miss it.
    ASSERT_TRUE(
        waitUntil([&] { return driver_.description(*recorder) == QStringLiteral("Press Shortcut"); }, 10));
    run("xdotool key --clearmodifiers " + keys);
  }
  void pressAndExpectACapture(const std::string& keys) {
    // Counted before the keys are sent, so rows left by earlier presses cannot pass for this one.
    const std::size_t before = timingRows().size();
    run("xdotool key --clearmodifiers " + keys);
    EXPECT_TRUE(waitUntil([&] { return timingRows().size() > before; }, 45)) << keys << " did not capture";
  }

  std::unique_ptr<ChildProcess> app_;
  AtspiDriver driver_;
  std::optional<AtspiDriver::Node> root_;
};

TEST_F(ShortcutAndAssistantSettingsTest, ARecordedShortcutMovesTheGrabAndAnAltOnlyOneIsRefused) {
  ASSERT_EQ(probe(Shortcut{"apostrophe", hotkeys::command}), GrabOutcome::taken)
      << "Super+' is ours at start";

  record("ctrl+alt+k");
  ASSERT_TRUE(waitUntil([] { return storedCaptureShortcut() == "Ctrl+Alt+k"; }, 20))
      << storedCaptureShortcut();
  // The new value can be on disk while the handler that stored it is still running; this lets it
  // finish before the old combination is probed.
  roundTrip();
  EXPECT_EQ(probe(Shortcut{"apostrophe", hotkeys::command}), GrabOutcome::grabbed) << "Super+' was let go";
  pressAndExpectACapture("ctrl+alt+k");

  record("alt+k");
  EXPECT_TRUE(driver_.waitForText(
      *root_, QStringLiteral("Include Super or Ctrl — Tarvo blocks Alt-only shortcuts.")));
  // A refused chord must change neither the stored value nor the live grab, so both are checked.
  EXPECT_EQ(storedCaptureShortcut(), "Ctrl+Alt+k");
  pressAndExpectACapture("ctrl+alt+k");
}

TEST_F(ShortcutAndAssistantSettingsTest, AnAddedAssistantIsAnsweredUntilSwitchedOffOrRevoked) {
  ASSERT_TRUE(driver_.press(button(QStringLiteral("Add assistant…"))));
  auto field = driver_.find(*root_, QStringLiteral("text"), QStringLiteral("Assistant name"), 10);
  ASSERT_TRUE(field);
  ASSERT_TRUE(driver_.setText(*field, QStringLiteral("Desktop Test")));
  ASSERT_TRUE(driver_.press(button(QStringLiteral("Add"))));
  ASSERT_TRUE(driver_.waitForText(*root_, QStringLiteral("Desktop Test is approved"), 20));
  ASSERT_TRUE(driver_.press(button(QStringLiteral("Copy"))));

  nlohmann::json snippet;
  ASSERT_TRUE(waitUntil(
      [&] {
        // Whatever else the clipboard holds until the copy lands parses to a non-object, and the
        // wait goes on.
        snippet = nlohmann::json::parse(clipboardText(), nullptr, false);
        return snippet.is_object();
      },
      10));
  const auto& server = snippet["mcpServers"]["tarvo"];
  // Both paths are resolved first, so symbolic links or dots in one of them do not matter.
  EXPECT_EQ(fs::canonical(server["command"].get<std::string>()), fs::canonical(buildBinary("tarvo-mcp")));
  const std::string token = server["env"]["TARVO_TOKEN"].get<std::string>();
  EXPECT_EQ(token.size(), 43u);
  // TARGETS lists the formats the clipboard owner offers; this one asks clipboard managers to
  // treat the content as a secret.
  EXPECT_NE(run("xclip -o -selection clipboard -t TARGETS 2>/dev/null").find("x-kde-passwordManagerHint"),
            std::string::npos);
  ASSERT_TRUE(driver_.press(button(QStringLiteral("Done"))));

  EXPECT_TRUE(answered(initializeThroughBridge(token)));
  ASSERT_TRUE(driver_.press(button(QStringLiteral("Allow assistants to call Tarvo"))));
  // The bridge is tried only once the switch has reached the preferences file, so the call cannot
  // overtake the change.
  ASSERT_TRUE(waitUntil([] { return storedPreference("mcpAssistantsEnabled") == false; }, 10));
  EXPECT_TRUE(refused(initializeThroughBridge(token))) << "the master switch is off";
  ASSERT_TRUE(driver_.press(button(QStringLiteral("Allow assistants to call Tarvo"))));
  ASSERT_TRUE(waitUntil([] { return storedPreference("mcpAssistantsEnabled") == true; }, 10));
  // The same token works again, so switching off suspends an assistant without revoking it.
  EXPECT_TRUE(answered(initializeThroughBridge(token)));

  ASSERT_TRUE(driver_.press(button(QStringLiteral("Revoke Desktop Test"))));
  ASSERT_TRUE(driver_.waitForText(*root_, QStringLiteral("Revoked")));
  EXPECT_TRUE(refused(initializeThroughBridge(token))) << "revoked";
}

}  // namespace
}  // namespace tarvo::testing

int main(int argc, char** argv) {
  return tarvo::testing::runWithCoreApplication(argc, argv);
}
