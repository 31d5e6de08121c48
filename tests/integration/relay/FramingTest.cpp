// Framing end to end: a signed-in session (real Secret Service) frames captures through the local
// relay over real TLS, including a refreshed token, refusals and the press's fallback block.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "LocalRelayProcess.h"
#include "account/SessionManager.h"
#include "capture/CapturePipeline.h"
#include "capture/FakePressEnvironment.h"
#include "core/LastCapture.h"
#include "core/RelayCause.h"
#include "platform/secrets/linux/LibsecretStore.h"
#include "relay/Framer.h"
#include "support/Clock.h"
#include "support/ManualExecutor.h"
#include "support/Scheduler.h"

namespace tarvo {
namespace {

// Hands back whatever the test stored in result and ignores the time limit. Left unset, it plays a
// source that captured nothing.
struct FixedSource final : CaptureSource {
  std::optional<Capture> result;
  std::optional<Capture> capture(Seconds) override { return result; }
};

// Keeps the pasted string in memory so that a test can compare it. The type argument is ignored,
// and clearContents leaves text as it was, so an empty text means that setString was not given any
// content.
struct TextClipboard final : ClipboardTarget {
  std::string text;
  std::int64_t clearContents() override { return 1; }
  bool setString(std::string_view t, std::string_view) override {
    text = t;
    return true;
  }
};

class FramingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The relay has to come first: its constructor writes the Info.json that relayBaseURL()
    // depends on below, and it sets the CA file for the TLS connections.
    relay = std::make_unique<testing::LocalRelayProcess>();
    ASSERT_TRUE(relay->ready()) << relay->error();
    ASSERT_TRUE(relay->installPromptTemplate());
    auto base = relayBaseURL();
    ASSERT_TRUE(base);
    SessionManager::Dependencies d;
    d.store = std::make_shared<KeychainSessionStore>(KeychainStore(sessionService, "user", secrets));
    d.pending = std::make_shared<KeychainPendingSignInStore>(KeychainStore(pendingService, "user", secrets));
    d.client.emplace(*base, std::make_shared<URLSessionRelayTransport>(true));
    manager = std::make_shared<SessionManager>(std::move(d));

    // The framer has a transport of its own but shares the session manager, so a sign-in made
    // through manager is what the framer later uses for its token.
    framer.relayTransport = std::make_shared<URLSessionRelayTransport>(true);
    framer.session = manager;
    framer.userNameProvider = [] { return std::optional<std::string>("Ann"); };

    text.appName = "Mail";
    text.windowTitle = "Inbox";
    text.text = "hello";
    // The screenshot copy keeps the app name and window title. Its text is dropped so that the
    // image is the sole content, and the three bytes here are the "3 bytes" in the expected
    // header.
    shot = text;
    shot.path = CapturePath::screenshot;
    shot.text.reset();
    shot.imageJPEG = Bytes{0xff, 0xd8, 0xff};
  }

  // The entries live in the real secret store and would outlast this process if they were not
  // removed here.
  void TearDown() override {
    secrets->remove(sessionService, "user");
    secrets->remove(pendingService, "user");
  }

  // The order matters: the request makes the relay write the link, the token is then read from
  // that link, and completing it stores the session. A failed ASSERT here leaves this helper but
  // not the calling test.
  void signIn() {
    ASSERT_TRUE(manager->requestEmailLink("ann@example.com"));
    auto token = relay->lastLinkToken();
    ASSERT_TRUE(token);
    auto me = manager->completeEmailLink(*token);
    ASSERT_TRUE(me);
  }

  // Frames a capture that is expected to fail and returns its FramingError. On success, or with
  // another kind of error, it returns a shape error as filler, so the caller's comparison fails
  // instead of std::get throwing.
  FramingError failure(const Capture& c) {
    auto result = framer.frame(c);
    EXPECT_FALSE(result);
    if (result || !std::holds_alternative<FramingError>(result.error()))
      return FramingError::of(FramingError::Kind::shape);
    return std::get<FramingError>(result.error());
  }

  // The process id keeps test runs going on at the same time from touching each other's secrets.
  std::string sessionService = "com.tarvoai.test.framing.session." + std::to_string(getpid());
  std::string pendingService = "com.tarvoai.test.framing.pending." + std::to_string(getpid());
  std::shared_ptr<SecretStore> secrets = std::make_shared<LibsecretStore>();
  std::unique_ptr<testing::LocalRelayProcess> relay;
  std::shared_ptr<SessionManager> manager;
  Framer framer;
  Capture text;
  Capture shot;
};

TEST_F(FramingTest, TextAndScreenshotBecomeTheirExactBlocks) {
  signIn();
  auto framedText = framer.frame(text);
  ASSERT_TRUE(framedText);
  // The relay supplies the first line, where "hello" counts as 5 characters. The framer adds the
  // marker lines and the captured text.
  EXPECT_EQ(framedText->text, "Mail, window \"Inbox\": 5 characters of text.\nFull text below.\n---\nhello");
  EXPECT_FALSE(framedText->usedFallbackHeader);

  auto framedShot = framer.frame(shot);
  ASSERT_TRUE(framedShot);
  EXPECT_EQ(framedShot->text,
            "Mail, window \"Inbox\": screenshot of 3 bytes.\n"
            "Full text below (transcribed from a screenshot; may contain small errors).\n---\n"
            "Transcription of the screenshot by the local relay.");
}

TEST_F(FramingTest, RefusedTokenRefreshesOnceThenSucceeds) {
  signIn();
  auto before = secrets->read(sessionService, "user").value;
  // With times set to 1, the first POST is refused and the repeat after the refresh gets through.
  ASSERT_EQ(
      relay->addRule({{"path", "v1/frame"}, {"method", "POST"}, {"times", 1}, {"action", "unauthorized"}}),
      200);
  auto framed = framer.frame(text);
  ASSERT_TRUE(framed);
  // The refresh rotated the stored tokens.
  EXPECT_NE(secrets->read(sessionService, "user").value, before);
}

TEST_F(FramingTest, RefusalsBecomeTheirCauses) {
  signIn();
  // Each rule in this test covers one request and is used up by the failure() call after it, so it
  // cannot hide the next rule.
  ASSERT_EQ(relay->addRule({{"path", "v1/frame"},
                            {"method", "POST"},
                            {"times", 1},
                            {"action", "status"},
                            {"status", 403},
                            {"reason", "content_blocked"}}),
            200);
  EXPECT_EQ(failure(text), FramingError::relayRefused(403, "content_blocked"));

  ASSERT_EQ(relay->addRule({{"path", "v1/frame"},
                            {"method", "POST"},
                            {"times", 1},
                            {"action", "rateLimited"},
                            {"reason", "daily-quota"}}),
            200);
  EXPECT_EQ(relayCause(failure(text)), RelayCause::dailyQuota);

  ASSERT_EQ(
      relay->addRule({{"path", "v1/frame"}, {"method", "POST"}, {"times", 1}, {"action", "rateLimited"}}),
      200);
  // The same rate limit without a reason maps to burst, while "daily-quota" above maps to its own
  // cause.
  EXPECT_EQ(relayCause(failure(text)), RelayCause::burst);
}

TEST_F(FramingTest, PressRowsWithoutASessionAndWithAnUpstreamProblem) {
  ManualExecutor main;
  MainExecutor::setShared(&main);
  ManualScheduler scheduler;
  CaptureGate gate(std::make_shared<SchedulerGateTimer>(scheduler),
                   [] { return std::chrono::system_clock::now(); });
  // Of the three sources just ax has a capture. The empty one serves as both the browser and the
  // screenshot source.
  FixedSource ax, none;
  ax.result = text;
  ax.result->text = std::string(100, 'a');
  TextClipboard clipboard;
  std::vector<std::string> log;
  FakePressEnvironment environment(Clock::system(), log);
  std::vector<TimingRow>& rows = environment.rows;
  // Runs one full press. The hold is released after the run so that the next press can acquire the
  // gate, while the shared environment gathers the timing rows of both.
  auto press = [&] {
    CapturePipelineInputs in;
    in.chromeSource = &none;
    in.accessibilitySource = &ax;
    in.screenshotSource = &none;
    in.framer = &framer;
    in.userNameProvider = framer.userNameProvider;
    in.clipboard = &clipboard;
    in.hold = gate.acquire([](double) {});
    TimingRow r = CapturePipeline::run(in, environment);
    gate.release(in.hold);
    return r;
  };

  // Nobody signed in: the cause does not paste.
  EXPECT_EQ(press().status, "error:nokey");
  EXPECT_TRUE(clipboard.text.empty());

  // Signed in, the relay's upstream fails: the fallback block is still pasted.
  signIn();
  ASSERT_EQ(
      relay->addRule(
          {{"path", "v1/frame"}, {"method", "POST"}, {"times", 1}, {"action", "status"}, {"status", 502}}),
      200);
  EXPECT_EQ(press().status, "ok-fallbackheader");
  // "Ann" comes from userNameProvider, and the captured text follows in full although the relay
  // gave no header.
  EXPECT_EQ(clipboard.text, "Ann is looking at Mail, window \"Inbox\".\nFull text below.\n---\n" +
                                std::string(100, 'a') + "\n\nFrom Tarvo AI.");
  // The press ends with an ok status, yet the relay problem is still recorded as its cause.
  EXPECT_EQ(lastCapture::pressCause(), RelayCause::upstreamProblem);
  ASSERT_EQ(rows.size(), 2u);
  MainExecutor::setShared(nullptr);
}

}  // namespace
}  // namespace tarvo
