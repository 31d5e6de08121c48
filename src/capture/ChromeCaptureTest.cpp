/*
 * Checks how a script reply, a script error or a timeout becomes a capture and its diagnostics,
 * and how the access check reads the same kinds of answer. The first tests call the static steps
 * with plain values; the fixture tests run whole calls against a fake runner, which hands back a
 * preset answer and records what it was given. The last-run diagnostics are process-wide, so the
 * fixture resets them before each of its tests. A test that holds the runner must release it and
 * wait for the blocked run to end.
 */
#include "capture/ChromeCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/chrome/FakeScriptRunner.h"
#include "platform/workspace/FakeWorkspace.h"
#include "support/PlatformTexts.h"

namespace tarvo {
namespace {

using ::testing::HasSubstr;
using Kind = ChromeScriptFailure::Kind;

// Backslashes have to be doubled first. With the quotes first, a" would become a\" and then a\\",
// where the doubled backslash no longer protects the quote and the AppleScript string would end
// early.
TEST(ChromeScript, EscapesBackslashesBeforeQuotes) {
  EXPECT_EQ(ChromeCapture::escapeForAppleScript(R"(a"b\c)"), R"(a\"b\\c)");
  EXPECT_EQ(ChromeCapture::escapeForAppleScript(R"(\")"), R"(\\\")");
  EXPECT_EQ(ChromeCapture::escapeForAppleScript("plain"), "plain");
  // The raw string holds a backslash followed by n, not a line feed, so the page script x="\n" is
  // written into the AppleScript string as x=\"\\n\".
  EXPECT_EQ(ChromeCapture::wrapperSource(R"(x="\n")"),
            "tell application \"Google Chrome\"\n"
            "    set jsResult to execute front window's active tab javascript \"x=\\\"\\\\n\\\"\"\n"
            "    set tabURL to URL of active tab of front window\n"
            "    set tabTitle to title of active tab of front window\n"
            "    return {jsResult, tabURL, tabTitle}\n"
            "end tell");
}

TEST(ChromeScriptFailure, ErrorNumberTable) {
  struct Case {
    std::optional<std::int64_t> number;
    std::optional<std::string> message;
    ChromeScriptFailure expected;
  };
  // The number is weighed before the text: -600 with "not allowed" still means Chrome isn't
  // running, while similar words under number 5 mean JavaScript is disabled. Phrases match in any
  // letter case, and also when there is no number. "javascript is off" is not one of them and
  // stays `other`; an error with neither part becomes `other` with number 0 and a default message.
  const std::vector<Case> cases = {
      {12, "anything at all", ChromeScriptFailure::jsDisabled()},
      {-600, "not allowed", ChromeScriptFailure::notRunning()},
      {-1743, std::nullopt, ChromeScriptFailure::automationRefused()},
      {std::nullopt, "Executing JavaScript through AppleScript is TURNED OFF.",
       ChromeScriptFailure::jsDisabled()},
      {5, "Scripting is Not Allowed here", ChromeScriptFailure::jsDisabled()},
      {1, "Allow JavaScript from Apple Events first", ChromeScriptFailure::jsDisabled()},
      {-1728, "Can’t get window 1.", ChromeScriptFailure::other(-1728, "Can’t get window 1.")},
      {std::nullopt, std::nullopt, ChromeScriptFailure::other(0, "unknown AppleScript error")},
      {3, "javascript is off", ChromeScriptFailure::other(3, "javascript is off")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.value_or("(none)"));
    EXPECT_EQ(ChromeScriptFailure::from({c.number, c.message}), c.expected);
  }
  auto other = ChromeScriptFailure::other(-1728, "Can’t get window 1.");
  EXPECT_EQ(other.code(), "other-1728");
  EXPECT_EQ(other.message(), "Chrome AppleScript error (-1728): Can’t get window 1.");
  EXPECT_NE(other, ChromeScriptFailure::other(-1728, "else"));
  EXPECT_EQ(ChromeScriptFailure::jsDisabled().code(), "jsDisabled");
  EXPECT_EQ(ChromeScriptFailure::automationRefused().code(), "automationRefused");
  EXPECT_EQ(ChromeScriptFailure::notRunning().code(), "notRunning");
  EXPECT_EQ(ChromeScriptFailure::notRunning().message(), "Chrome isn't running");
  EXPECT_EQ(ChromeScriptFailure::jsDisabled().message(), platformtexts::kChromeEnableJavaScript);
}

TEST(ChromeReply, ParseTable) {
  struct Case {
    std::string reply;
    std::optional<std::string> error;
    bool captured;
    bool selectionOnly = false;
    std::int64_t layer = 0;
  };
  const std::string malformed = "chrome-extract.js returned malformed JSON (";
  // Text that isn't JSON, and a bare null, give neither capture nor error; JSON of another shape,
  // or whose text is missing, empty or not a string, gives the malformed error. Its count is in
  // characters, not bytes: {"a":"é"} is 10 bytes but 9 characters. Badly typed extras don't spoil
  // a capture: a quoted "true" reads as false, and a layer of "3" or 2.5 reads as 0.
  const std::vector<Case> cases = {
      {"null", std::nullopt, false},
      {"not json", std::nullopt, false},
      {"[1]", malformed + "3 chars)", false},
      {"5", malformed + "1 chars)", false},
      {R"({"a":"é"})", malformed + "9 chars)", false},
      {R"({"text":""})", malformed + "11 chars)", false},
      {R"({"text":7})", malformed + "10 chars)", false},
      {R"({"text":"hi","selectionOnly":"true","layer":"3"})", std::nullopt, true, false, 0},
      {R"({"text":"hi","selectionOnly":true,"layer":3})", std::nullopt, true, true, 3},
      {R"({"text":"hi","layer":2.5})", std::nullopt, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    auto r = ChromeCapture::parseResult(c.reply, "https://example.org/", "Example");
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.capture.has_value(), c.captured);
    EXPECT_EQ(r.layer, c.layer);
    EXPECT_FALSE(r.failure);
    if (r.capture) {
      EXPECT_EQ(r.capture->selectionOnly, c.selectionOnly);
    }
  }
  auto r = ChromeCapture::parseResult(R"({"text":"Page\ntext"})", std::nullopt, "");
  ASSERT_TRUE(r.capture);
  EXPECT_EQ(*r.capture, (Capture{"Google Chrome", "com.google.Chrome", "", std::nullopt, CapturePath::chrome,
                                 false, "Page\ntext", std::nullopt, false}));
}

// Chrome starts as process 10 in front, with another application as process 3 running beside it.
// The runner is shared because a run that outlasts its budget still needs it on its own thread.
class ChromeCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ChromeCapture::resetDiagnosticsForTests();
    // The workspace calls this application "Chromium", so a capture that says "Google Chrome"
    // shows that its name isn't taken from here.
    workspace.setFrontmost(RunningApplication{"com.google.Chrome", "Chromium", 10});
    workspace.setRunning({{"org.example.Other", "Other", 3}, {"com.google.Chrome", "Chromium", 10}});
  }
  ChromeCapture reader(std::optional<std::string> script = "document.title") {
    return ChromeCapture(runner, workspace, std::move(script));
  }

  std::shared_ptr<chrome::FakeScriptRunner> runner = std::make_shared<chrome::FakeScriptRunner>();
  FakeWorkspace workspace;
};

TEST_F(ChromeCaptureTest, SuccessSetsLayerAndClearsNote) {
  runner->reply({R"({"text":"Hello","layer":2})", "https://a.example/", "A"});
  auto capture = reader().capture(Seconds(30));
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->text, "Hello");
  EXPECT_EQ(capture->url, "https://a.example/");
  EXPECT_EQ(capture->windowTitle, "A");
  EXPECT_EQ(capture->appName, "Google Chrome");
  EXPECT_EQ(ChromeCapture::lastLayer(), 2);
  EXPECT_FALSE(ChromeCapture::lastNote());
  EXPECT_FALSE(ChromeCapture::lastFailure());
  ASSERT_EQ(runner->sources().size(), 1u);
  EXPECT_EQ(runner->sources()[0], ChromeCapture::wrapperSource("document.title"));
  EXPECT_GE(runner->bounds()[0].count(), 30.0);  // the runner's own bound is past the budget
}

TEST_F(ChromeCaptureTest, ReplyItemsMayBeMissing) {
  runner->reply({R"({"text":"Hello"})"});
  auto capture = reader().capture(Seconds(30));
  ASSERT_TRUE(capture);
  EXPECT_FALSE(capture->url);
  EXPECT_EQ(capture->windowTitle, "");

  // The script's result is the one item a capture can't do without; url and title alone leave just
  // a note.
  runner->reply({std::nullopt, "https://a.example/", "A"});
  EXPECT_FALSE(reader().capture(Seconds(30)));
  EXPECT_EQ(ChromeCapture::lastNote(), "chrome-extract.js returned no usable result");

  runner->answer(chrome::CompileFailure{});
  EXPECT_FALSE(reader().capture(Seconds(30)));
  EXPECT_EQ(ChromeCapture::lastNote(), "failed to compile the Chrome AppleScript wrapper");
}

TEST_F(ChromeCaptureTest, ScriptErrorIsClassifiedIntoFailureAndNote) {
  runner->fail(12, "Executing JavaScript is turned off");
  EXPECT_FALSE(reader().capture(Seconds(30)));
  EXPECT_EQ(ChromeCapture::lastFailure(), ChromeScriptFailure::jsDisabled());
  EXPECT_EQ(ChromeCapture::lastNote(), ChromeScriptFailure::jsDisabled().message());
  EXPECT_EQ(ChromeCapture::lastLayer(), 0);
}

TEST_F(ChromeCaptureTest, NotChromeOrMissingScriptLeavesNoRun) {
  // This run leaves both a failure and a note, so the next calls show which of the two is cleared
  // when nothing is run.
  runner->fail(-600, "x");
  EXPECT_FALSE(reader().capture(Seconds(30)));
  ASSERT_TRUE(ChromeCapture::lastFailure());

  workspace.setFrontmost(RunningApplication{"org.example.Other", "Other", 3});
  EXPECT_FALSE(reader().capture(Seconds(30)));
  EXPECT_FALSE(ChromeCapture::lastFailure());                    // reset by every call
  EXPECT_EQ(ChromeCapture::lastNote(), "Chrome isn't running");  // kept

  workspace.setFrontmost(RunningApplication{"com.google.Chrome", "Chromium", 10});
  // A missing page script stops the capture before the runner is reached but does replace the
  // note. The one source counted below comes from the first, failed run.
  EXPECT_FALSE(reader(std::nullopt).capture(Seconds(30)));
  EXPECT_EQ(ChromeCapture::lastNote(), ChromeCapture::kMissingResourceNote);
  EXPECT_EQ(runner->sources().size(), 1u);
}

// An aim replaces the need to be in front, not the need to be Chrome: process 10 is read from
// behind, while process 3 is refused although it is in front.
TEST_F(ChromeCaptureTest, AimedReaderReadsChromeBehindAnotherApplication) {
  workspace.setFrontmost(RunningApplication{"org.example.Other", "Other", 3});
  runner->reply({R"({"text":"Hello"})", "https://a.example/", "A"});
  auto aimed = reader();
  aimed.aimAt(10);
  ASSERT_TRUE(aimed.capture(Seconds(30)));
  EXPECT_EQ(runner->frontWindowOwners(), std::vector<std::optional<int>>{10}) << "Chrome's own front window";

  auto other = reader();
  other.aimAt(3);
  EXPECT_FALSE(other.capture(Seconds(30))) << "not Chrome";
  EXPECT_FALSE(reader().capture(Seconds(30))) << "a press still needs Chrome in front";
  workspace.setFrontmost(RunningApplication{"com.google.Chrome", "Chromium", 10});
  ASSERT_TRUE(reader().capture(Seconds(30)));
  // Two owners for four calls: the two refused readers never reached the runner, and the unaimed
  // one passed no owner.
  EXPECT_EQ(runner->frontWindowOwners(), (std::vector<std::optional<int>>{10, std::nullopt}));
}

TEST_F(ChromeCaptureTest, TimeOutKeepsTheEarlierNoteAndDropsTheLateResult) {
  // An empty object has no text, so this run leaves the malformed-JSON note that the later checks
  // compare with.
  runner->reply({"{}"});
  EXPECT_FALSE(reader().capture(Seconds(30)));
  const auto note = ChromeCapture::lastNote();
  ASSERT_TRUE(note);

  runner->reply({R"({"text":"late","layer":5})"});
  // A held runner can't answer and the budget is zero, so the timeout wins whatever the speed of
  // the machine.
  runner->hold();
  EXPECT_FALSE(reader().capture(Seconds(0)));
  EXPECT_EQ(ChromeCapture::lastNote(), note);
  EXPECT_EQ(ChromeCapture::lastLayer(), 0);
  runner->release();
  // The count includes the first run, so 2 means the late one is done. Checking without this wait
  // could pass before the late thread had a chance to write.
  runner->waitFinished(2);
  EXPECT_EQ(ChromeCapture::lastLayer(), 0);  // the late thread never writes the diagnostics
  EXPECT_EQ(ChromeCapture::lastNote(), note);

  runner->hold();
  EXPECT_FALSE(reader().capture(Seconds(-3)));  // a negative budget counts as zero
  runner->release();
  runner->waitFinished(3);
}

// The stray byte FF becomes U+FFFD, bytes EF BF BD, in text, title and url alike, and the capture
// still succeeds.
TEST_F(ChromeCaptureTest, InvalidUtf8FromThePageIsReplaced) {
  runner->reply({"{\"text\":\"caf\xFF\"}", "https://a.example/\xFF", "T\xFF"});
  auto capture = reader().capture(Seconds(30));
  ASSERT_TRUE(capture);
  EXPECT_EQ(capture->text, "caf\xEF\xBF\xBD");
  EXPECT_EQ(capture->windowTitle, "T\xEF\xBF\xBD");
  EXPECT_EQ(capture->url, "https://a.example/\xEF\xBF\xBD");
}

TEST_F(ChromeCaptureTest, AccessCheck) {
  struct Case {
    const char* name;
    chrome::ScriptResult answer;
    ChromeJSCheckResult expected;
  };
  // The check evaluates 1+1, so "2" is the one reply that means allowed. Error -600 gives
  // notRunning even though the workspace listed Chrome when the check began. An error of no known
  // kind, another reply or a failed compile ends as unavailable with a diagnostic text.
  const std::vector<Case> cases = {
      {"two", chrome::ScriptReply{"2"}, ChromeJSCheckResult::allowed()},
      {"js off", chrome::ScriptError{12, "off"}, ChromeJSCheckResult::notAllowed()},
      {"quit meanwhile", chrome::ScriptError{-600, "gone"}, ChromeJSCheckResult::notRunning()},
      {"refused", chrome::ScriptError{-1743, "no"},
       ChromeJSCheckResult::automationRefused(ChromeScriptFailure::automationRefused().message())},
      {"other", chrome::ScriptError{-1728, "odd"},
       ChromeJSCheckResult::unavailable("Chrome AppleScript error (-1728): odd")},
      {"three", chrome::ScriptReply{"3"}, ChromeJSCheckResult::unavailable("unexpected result: 3")},
      {"no text", chrome::ScriptReply{std::nullopt},
       ChromeJSCheckResult::unavailable("chrome returned no usable result")},
      {"compile", chrome::CompileFailure{},
       ChromeJSCheckResult::unavailable("failed to compile the Chrome AppleScript wrapper")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runner->answer(c.answer);
    EXPECT_EQ(ChromeCapture::checkJavaScriptAccess(runner, workspace, Seconds(60)), c.expected);
  }
  EXPECT_EQ(runner->sources().back(), ChromeCapture::kCheckSource);
}

TEST_F(ChromeCaptureTest, AccessCheckNeverStartsChromeAndIsBounded) {
  // With no Chrome among the running applications the check must answer without a run, since an
  // AppleScript that tells Chrome to do something would launch it.
  workspace.setRunning({{"org.example.Other", "Other", 3}});
  EXPECT_EQ(ChromeCapture::checkJavaScriptAccess(runner, workspace), ChromeJSCheckResult::notRunning());
  EXPECT_TRUE(runner->sources().empty());

  workspace.setRunning({{"com.google.Chrome", "Chromium", 10}});
  runner->hold();
  auto result = ChromeCapture::checkJavaScriptAccess(runner, workspace, Seconds(0));
  EXPECT_EQ(result.kind, ChromeJSCheckResult::Kind::unavailable);
  EXPECT_THAT(result.text, HasSubstr("no answer from Chrome"));
  // Lets the blocked run finish inside the test rather than after it.
  runner->release();
  runner->waitFinished(1);
}

TEST_F(ChromeCaptureTest, PageScriptComesFromTheBundle) {
  ChromeCapture bundled(runner, workspace);
  ASSERT_TRUE(bundled.scriptSource());
  EXPECT_THAT(*bundled.scriptSource(), HasSubstr("JSON.stringify"));
  EXPECT_THAT(*bundled.scriptSource(), HasSubstr("layer"));
}

// Just a clear answer about the setting changes the stored readiness: allowed gives ready and
// closes the sheet, notAllowed gives notSetUp. The other three leave readiness empty and pass on a
// message, and refused automation alone offers System Settings.
TEST(ChromeCheckOutcome, Table) {
  EXPECT_EQ(chromeCheckOutcome(ChromeJSCheckResult::allowed()),
            (ChromeCheckOutcome{ChromeReadinessState::ready, std::nullopt, true, false}));
  EXPECT_EQ(chromeCheckOutcome(ChromeJSCheckResult::notAllowed()),
            (ChromeCheckOutcome{ChromeReadinessState::notSetUp, "Not yet — the setting is still off", false,
                                false}));
  EXPECT_EQ(chromeCheckOutcome(ChromeJSCheckResult::notRunning()),
            (ChromeCheckOutcome{std::nullopt, "Open Chrome first", false, false}));
  EXPECT_EQ(chromeCheckOutcome(ChromeJSCheckResult::automationRefused("M")),
            (ChromeCheckOutcome{std::nullopt, "M", false, true}));
  EXPECT_EQ(chromeCheckOutcome(ChromeJSCheckResult::unavailable("U")),
            (ChromeCheckOutcome{std::nullopt, "U", false, false}));
}

}  // namespace
}  // namespace tarvo
