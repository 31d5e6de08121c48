/*
 * Runs whole presses through CapturePipeline::run with scripted sources, framer and clipboard, and
 * checks which visible steps happen and in what order. The fakes and the flash callbacks append to
 * one shared Events list, so a single comparison covers reads, framing, clipboard, flashes and the
 * timing row. Harness wires them to a manual clock, scheduler and main executor and takes the
 * gate's hold before the run. The table test covers the ways a press can end; the later tests
 * cover a lost hold, time budgets, and what one press may leave behind for the next.
 */
#include "capture/CapturePipeline.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "capture/AXCapture.h"
#include "capture/ChromeCapture.h"
#include "capture/FakePressEnvironment.h"
#include "core/LastCapture.h"
#include "history/CaptureStore.h"
#include "platform/ax/FakeAccessibility.h"
#include "platform/chrome/FakeScriptRunner.h"
#include "platform/prefs/FakePreferences.h"
#include "platform/workspace/FakeWorkspace.h"
#include "support/Clock.h"
#include "support/Iso8601.h"
#include "support/ManualExecutor.h"
#include "support/Paths.h"
#include "support/Scheduler.h"

namespace tarvo {
namespace {

using Events = std::vector<std::string>;

// Logs the read before running the hook and returns result only afterwards, so a hook may move the
// clock or fill in result itself. The busy-application and Chrome tests use this to put a real
// reader behind the scripted one.
struct ScriptedSource final : CaptureSource {
  Events& events;
  std::string name;
  std::optional<Capture> result;
  std::function<void()> during;
  ScriptedSource(Events& e, std::string n) : events(e), name(std::move(n)) {}
  std::optional<Capture> capture(Seconds timeout) override {
    // The budget is logged in whole tenths of a second: 0.7 becomes "read ax 7", 1.0 "read chrome
    // 10" and 0.5 "read shot 5". A changed pipeline budget therefore shows up in the expected
    // events.
    events.push_back("read " + name + " " + std::to_string(int(timeout.count() * 10)));
    if (during) during();
    return result;
  }
};

// With no outcome set, framing succeeds with a fixed header over the capture's own text. Setting
// outcome replaces that with another result or with a failure.
struct ScriptedFramer final : Framing {
  Events& events;
  std::optional<FramingOutcome> outcome;
  std::function<void()> during;
  explicit ScriptedFramer(Events& e) : events(e) {}
  FramingOutcome frame(const Capture& c) override {
    events.push_back("frame " + c.appName);
    // Runs after the frame event is logged and before the outcome is returned, which is where a
    // hold can be lost with framing under way.
    if (during) during();
    return outcome.value_or(
        FrameResult{"Header\nFull text below.\n---\n" + c.text.value_or(""), false, false});
  }
};

// Logs clear and set as separate events, so the tests pin that the clipboard is cleared before it
// is written. A refused write leaves text as it was.
struct RecordingClipboard final : ClipboardTarget {
  Events& events;
  bool accepts = true;
  std::string text;
  explicit RecordingClipboard(Events& e) : events(e) {}
  std::int64_t clearContents() override {
    events.push_back("clear");
    return 1;
  }
  bool setString(std::string_view t, std::string_view) override {
    events.push_back(accepts ? "set" : "set refused");
    if (accepts) text = t;
    return accepts;
  }
};

// Zero characters gives an empty string, not an absent text. Tests that need no text at all reset
// the optional themselves.
Capture textCapture(std::size_t chars, bool pane = false) {
  Capture c;
  c.appName = "Notes";
  c.windowTitle = "Todo";
  c.text = std::string(chars, 'x');
  c.focusedPaneIdentified = pane;
  return c;
}

// Member order matters here: events and clock come before the fakes that hold references to them,
// and env comes before appended, which refers to its rows. Lambdas capture this, so a Harness has
// to stay where it was built.
struct Harness {
  ManualExecutor main;
  ManualScheduler scheduler;
  ManualClock clock;
  std::filesystem::path home;
  Events events;
  ScriptedSource chrome{events, "chrome"}, ax{events, "ax"}, shot{events, "shot"};
  ScriptedFramer framer{events};
  RecordingClipboard clipboard{events};
  std::unique_ptr<CaptureGate> gate;
  FakePressEnvironment env{clock, events};
  std::vector<TimingRow>& appended = env.rows;
  CapturePipelineInputs in;

  Harness() {
    // The pipeline hops to MainExecutor::shared() for its claims and flashes, so the manual
    // executor must be in place before a run.
    MainExecutor::setShared(&main);
    home = std::filesystem::temp_directory_path() / ("pipeline-" + std::to_string(getpid()));
    // Clears what an earlier process with the same id may have left; a leftover capture would
    // upset the saved-file counts.
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    // Points HOME at the temporary directory before anything is saved, so the capture files
    // counted by savedFiles belong to this harness.
    setenv("HOME", home.c_str(), 1);
    // The last text, the press cause and the Chrome diagnostics are process-wide and outlive a
    // harness, so each one starts by clearing them.
    lastCapture::setText(std::nullopt);
    lastCapture::setPressCause(std::nullopt);
    ChromeCapture::resetDiagnosticsForTests();
    gate = std::make_unique<CaptureGate>(std::make_shared<SchedulerGateTimer>(scheduler),
                                         [this] { return clock.now(); });
    in.chromeSource = &chrome;
    in.accessibilitySource = &ax;
    in.screenshotSource = &shot;
    in.framer = &framer;
    in.clipboard = &clipboard;
    in.onFlashSuccess = [this] { events.push_back("flash success"); };
    in.onFlashWarning = [this] { events.push_back("flash warning"); };
    // The hold is taken here, before the test body, so its time-out runs from construction. A
    // second press needs a release and a new acquire.
    in.hold = gate->acquire([this](double) { events.push_back("gate timeout"); });
  }
  ~Harness() {
    // The shared executor is a member of this object, so the global pointer is dropped before the
    // member is destroyed.
    MainExecutor::setShared(nullptr);
    std::filesystem::remove_all(home);
  }
  std::size_t savedFiles() { return CaptureStore::list().size(); }
};

// A press is told where its rows go and which clock and settings it reads: no run without them.
template <class Pipeline>
concept runsWithoutAnEnvironment = requires(const CapturePipelineInputs& in) {
  // The call is tried on a template parameter, so an overload that does not exist makes the
  // concept false instead of stopping the build.
  Pipeline::run(in);
};
// Checked when the test is compiled: adding a run overload or a default argument that drops the
// environment breaks the build.
static_assert(!runsWithoutAnEnvironment<CapturePipeline>);

// Each row arranges a press and lists its complete event sequence, so a step that is extra, lost
// or out of order fails the case. The row event comes last in each sequence, after the flash.
TEST(CapturePipeline, EndingsInOrder) {
  struct Case {
    const char* name;
    std::function<void(Harness&)> arrange;
    Events expected;
    std::string status;
    std::size_t files;
    // Checked only when set; a case that leaves it out makes no claim about the count.
    std::optional<std::int64_t> textChars = std::nullopt;
    // The delivered block: lastCaptureText and the saved file's body.
    std::optional<std::string> block = std::nullopt;
  } cases[] = {
      {"framed text",
       [](Harness& t) { t.ax.result = textCapture(120); },
       {"read ax 7", "frame Notes", "clear", "set", "flash success", "row ok"},
       "ok",
       1},
      {"chrome first",
       [](Harness& t) {
         // The bundle ID selects the Chrome source. Its 120 characters are enough, so neither the
         // Accessibility nor the screenshot source is read.
         t.in.frontmostBundleID = "com.google.Chrome";
         t.chrome.result = textCapture(120);
       },
       {"read chrome 10", "frame Notes", "clear", "set", "flash success", "row ok"},
       "ok",
       1},
      {"79 characters ask for a screenshot",
       [](Harness& t) {
         // One character under kThinTextCharacters (80), so the screenshot is tried. Its capture
         // replaces the thin text, and the status becomes "fallback".
         t.ax.result = textCapture(79);
         Capture s = textCapture(200);
         s.path = CapturePath::screenshot;
         t.shot.result = s;
       },
       {"read ax 7", "read shot 5", "frame Notes", "clear", "set", "flash success", "row fallback"},
       "fallback",
       1},
      {"80 characters do not",
       [](Harness& t) { t.ax.result = textCapture(80); },
       {"read ax 7", "frame Notes", "clear", "set", "flash success", "row ok"},
       "ok",
       1},
      {"characters are graphemes: 79 thumbs with a skin tone are thin",
       [](Harness& t) {
         Capture c = textCapture(0);
         // Each thumb is two code points and eight bytes, so the text has 632 bytes but 79
         // characters. Counting bytes or code points would put it over 80 and skip the screenshot.
         // The screenshot source returns nothing here, so the thin text itself is framed with
         // status "ok".
         for (int i = 0; i < 79; ++i) *c.text += "\U0001F44D\U0001F3FD";
         t.ax.result = c;
       },
       {"read ax 7", "read shot 5", "frame Notes", "clear", "set", "flash success", "row ok"},
       "ok",
       1,
       79},
      {"images off: thin text framed",
       [](Harness& t) {
         // Ten characters would be thin, but with images off the screenshot source is not asked
         // and the short text goes on to the framer.
         t.in.readScreensAsImages = false;
         t.ax.result = textCapture(10);
       },
       {"read ax 7", "frame Notes", "clear", "set", "flash success", "row ok"},
       "ok",
       1},
      {"empty focused pane is not framed",
       [](Harness& t) { t.ax.result = textCapture(0, true); },
       {"read ax 7", "clear", "set", "flash success", "row ok"},
       "ok",
       1},
      {"empty focused pane, clipboard refuses",
       [](Harness& t) {
         // An identified pane with empty text skips both the screenshot and the framer. The block
         // still becomes the last capture and is saved, although the clipboard refused it.
         t.ax.result = textCapture(0, true);
         t.clipboard.accepts = false;
       },
       {"read ax 7", "clear", "set refused", "flash warning", "row error:clipboard"},
       "error:clipboard",
       1,
       0,
       "Looking at Notes, window \"Todo\".\n[The focused area has no text.]"},
      {"nothing, images off",
       [](Harness& t) { t.in.readScreensAsImages = false; },
       {"read ax 7", "flash warning", "row error:unreadable"},
       "error:unreadable",
       0},
      {"nothing, no screen recording",
       [](Harness& t) { t.env.permitted = false; },
       {"read ax 7", "read shot 5", "flash warning", "row error:noscreenrecording"},
       "error:noscreenrecording",
       0},
      {"clipboard refuses",
       [](Harness& t) {
         // A refused clipboard turns the flash into a warning and the status into an error, but
         // the capture is still saved as one file.
         t.ax.result = textCapture(120);
         t.clipboard.accepts = false;
       },
       {"read ax 7", "frame Notes", "clear", "set refused", "flash warning", "row error:clipboard"},
       "error:clipboard",
       1},
      {"keep-only",
       [](Harness& t) {
         t.ax.result = textCapture(120);
         // No clear and no set: the clipboard keeps what it held, while the success flash, the row
         // and the saved file stay.
         t.env.keepOnlyMode = true;
       },
       {"read ax 7", "frame Notes", "flash success", "row ok"},
       "ok",
       1},
      {"offline still pastes",
       [](Harness& t) {
         t.ax.result = textCapture(120);
         // An offline framer costs only the written header. The block with the fallback header is
         // pasted and saved, and the press counts as a success.
         t.framer.outcome = std::unexpected(FramingFailure{FramingError::of(FramingError::Kind::offline)});
       },
       {"read ax 7", "frame Notes", "clear", "set", "flash success", "row ok-fallbackheader"},
       "ok-fallbackheader",
       1},
      {"signed out does not paste",
       [](Harness& t) {
         t.ax.result = textCapture(120);
         // Unlike the offline case, a missing key ends the press before the clipboard is touched,
         // and no file is saved.
         t.framer.outcome =
             std::unexpected(FramingFailure{FramingError::of(FramingError::Kind::missingAPIKey)});
       },
       {"read ax 7", "frame Notes", "flash warning", "row error:nokey"},
       "error:nokey",
       0},
      {"template missing",
       [](Harness& t) {
         t.ax.result = textCapture(120);
         t.framer.outcome = std::unexpected(FramingFailure{PromptLoaderError::resourceMissing});
       },
       {"read ax 7", "frame Notes", "flash warning", "row error:unknown"},
       "error:unknown",
       0},
      {"truncated header",
       [](Harness& t) {
         t.ax.result = textCapture(120);
         // The default outcome has both flags false; with them set, the text is still pasted and
         // the status records the truncated header.
         t.framer.outcome = FrameResult{"H\nFull text below.\n---\nx", true, true};
       },
       {"read ax 7", "frame Notes", "clear", "set", "flash success", "row ok-truncatedheader"},
       "ok-truncatedheader",
       1},
      {"screenshot fallback block flashes a warning",
       [](Harness& t) {
         Capture s = textCapture(0);
         // A screenshot with no text leaves the fallback block without any captured text. It is
         // pasted and saved, yet the flash is a warning even though the clipboard accepted it.
         s.text.reset();
         s.path = CapturePath::screenshot;
         t.shot.result = s;
         t.framer.outcome = std::unexpected(FramingFailure{FramingError::http(502)});
       },
       {"read ax 7", "read shot 5", "frame Notes", "clear", "set", "flash warning", "row fallback"},
       "fallback",
       1},
      {"retention off saves nothing",
       [](Harness& t) {
         t.ax.result = textCapture(120);
         // Retention affects only the file: the paste, flash and row match those of the ordinary
         // framed case.
         t.env.prefs.set("captureRetention", "off");
       },
       {"read ax 7", "frame Notes", "clear", "set", "flash success", "row ok"},
       "ok",
       0},
  };
  for (const auto& c : cases) {
    // A new harness per case gives each press its own hold, event list and empty home. The old one
    // is destroyed at the end of the iteration, before the next sets the shared executor.
    Harness t;
    c.arrange(t);
    TimingRow r = CapturePipeline::run(t.in, t.env);
    EXPECT_EQ(t.events, c.expected) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(t.savedFiles(), c.files) << c.name;
    ASSERT_EQ(t.appended.size(), 1u) << c.name;
    // The row handed to the caller and the row sent to the log must be the same one, appended
    // exactly once.
    EXPECT_EQ(t.appended[0], r) << c.name;
    if (c.textChars) {
      EXPECT_EQ(r.textChars, *c.textChars) << c.name;
    }
    if (c.block) {
      EXPECT_EQ(lastCapture::text(), c.block) << c.name;
      // Stops the test before the index below would reach into an empty list.
      ASSERT_EQ(t.savedFiles(), 1u) << c.name;
      EXPECT_EQ(CaptureStore::list()[0].body, *c.block) << c.name;
    }
  }
}

// Inheriting Harness lets the tests use its members by bare name, and googletest builds a new
// fixture for each TEST_F.
struct PipelineTest : ::testing::Test, Harness {};

// A 503 from the framer gives the fallback header and records spendCeiling as the press's cause.
// The user name "ana" appears capitalised at the start of the header.
TEST_F(PipelineTest, BlockFallbackAndProcessWideValues) {
  ax.result = textCapture(120);
  framer.outcome = std::unexpected(FramingFailure{FramingError::http(503)});
  in.userNameProvider = [] { return std::optional<std::string>("ana"); };
  CapturePipeline::run(in, env);
  std::string block =
      "Ana is looking at Notes, window \"Todo\".\nFull text below.\n---\n" + std::string(120, 'x');
  EXPECT_EQ(lastCapture::text(), block);
  EXPECT_EQ(lastCapture::pressCause(), RelayCause::spendCeiling);
  // The footer is added only to the clipboard's text; the last capture and the saved body hold the
  // block without it.
  EXPECT_EQ(clipboard.text, OutputText::appendingFooter(block));
  ASSERT_EQ(CaptureStore::list().size(), 1u);
  EXPECT_EQ(CaptureStore::list()[0].body, block);
}

TEST_F(PipelineTest, HoldLostBeforeFramingSendsNothing) {
  ax.result = textCapture(120);
  ax.during = [this] {
    // The clock and the scheduler advance separately, so both are moved. 36 s is enough for the
    // gate's timer to end the hold while the read is still running.
    clock.advance(Seconds(36));
    scheduler.advance(Seconds(36));
  };
  lastCapture::setText("earlier");
  TimingRow r = CapturePipeline::run(in, env);
  // The caller still gets a row with the time-out status, but nothing is appended to the log,
  // framed, flashed or pasted.
  EXPECT_EQ(r.status, "error:timeout");
  EXPECT_EQ(events, (Events{"read ax 7", "gate timeout"}));
  EXPECT_TRUE(appended.empty());
  EXPECT_EQ(lastCapture::text(), "earlier");
}

TEST_F(PipelineTest, HoldLostDuringFramingDropsTheResult) {
  ax.result = textCapture(120);
  framer.during = [this] {
    clock.advance(Seconds(36));
    scheduler.advance(Seconds(36));
  };
  // Seeds both process-wide values so the checks below can tell "left alone" from "cleared".
  lastCapture::setText("earlier");
  lastCapture::setPressCause(RelayCause::burst);
  CapturePipeline::run(in, env);
  // Framing finishes with a good result, but the claim after it fails, so no clipboard, flash or
  // row event follows the time-out.
  EXPECT_EQ(events, (Events{"read ax 7", "frame Notes", "gate timeout"}));
  EXPECT_TRUE(appended.empty());
  EXPECT_EQ(lastCapture::text(), "earlier");
  EXPECT_EQ(lastCapture::pressCause(), RelayCause::burst);
  EXPECT_EQ(savedFiles(), 0u);
}

// An application so busy that each call is answered after 0.25 s (inside the 0.3 s messaging
// time-out) gives the reader nothing in time; the press still delivers the window's picture, within
// the reader's and the picture's budgets together, because the reader keeps to its own.
TEST_F(PipelineTest, ABusyApplicationStillGivesItsPictureInTime) {
  ax::FakeAccessibility tree(&clock);
  FakeWorkspace workspace;
  workspace.setFrontmost(RunningApplication{"org.example.Sheet", "Sheet", 42});
  auto app = tree.addApplication(42);
  auto window = app->addChild("window");
  window->set(ax::kRole, std::string("AXWindow"));
  window->setFrame(0, 0, 1200, 800);
  auto cell = window->addChild("cell");
  cell->set(ax::kRole, std::string("AXCell"));
  cell->set(ax::kValue, std::string(200, 'c'));
  app->set(ax::kFocusedWindow, ax::ElementRef(window));
  app->set(ax::kFocusedUIElement, ax::ElementRef(cell));
  for (const auto& e : {app, window, cell}) e->setDelay(0.25);
  // The reader's wait callback moves the manual clock, so its waiting costs simulated time and
  // counts against its budget.
  AXCapture reader(tree, workspace, clock, [this](Seconds s) { clock.advance(s); });
  // The real reader runs inside the scripted source's hook, so the pipeline receives whatever it
  // managed to read and the event log keeps its usual form.
  ax.during = [&] { ax.result = reader.capture(Seconds(CapturePipeline::kAccessibilityBudget)); };
  Capture picture;
  picture.appName = "Sheet";
  picture.path = CapturePath::screenshot;
  picture.imageJPEG = Bytes{0xFF, 0xD8};
  shot.result = picture;
  // A picture that takes most of its own budget on a loaded machine.
  shot.during = [this] { clock.advance(Seconds(0.45)); };

  const TimingRow row = CapturePipeline::run(in, env);
  EXPECT_EQ(events, (Events{"read ax 7", "read shot 5", "frame Sheet", "clear", "set", "flash success",
                            "row fallback"}));
  EXPECT_EQ(row.path, CapturePath::screenshot);
  // The bound is 1200 ms and the picture takes 450 of them, which leaves the reader 750. A reader
  // that overran its 700 ms budget by more than 50 ms would fail here.
  EXPECT_LE(row.captureMs,
            1000 * (CapturePipeline::kAccessibilityBudget + CapturePipeline::kScreenshotBudget))
      << "the picture came after the press's budgets";
}

// A file that cannot be opened yields an empty line, so the comparison fails with a readable
// message.
std::string firstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// A Chrome press whose read failed and fell back to a screenshot, then an Accessibility press that
// needed the screenshot too: the second row and file carry nothing of the first press.
TEST_F(PipelineTest, ChromeFallbackLeavesNothingToTheNextPress) {
  auto runner = std::make_shared<chrome::FakeScriptRunner>();
  FakeWorkspace workspace;
  workspace.setFrontmost(RunningApplication{"com.google.Chrome", "Chromium", 10});
  ChromeCapture chromeReader(runner, workspace, "document.title");
  // The real reader behind the scripted source, with a budget no loaded machine runs out of.
  chrome.during = [&] { chrome.result = chromeReader.capture(Seconds(30)); };
  // An earlier Chrome read left layer 3.
  runner->reply({R"({"text":"Earlier page","layer":3})"});
  // Called directly and not through the scripted source, so this read adds no event. It leaves a
  // layer behind that the failing read must clear.
  ASSERT_TRUE(chromeReader.capture(Seconds(30)));
  ASSERT_EQ(ChromeCapture::lastLayer(), 3);

  // Error 12 is classified as jsDisabled, which supplies the suffix in
  // "fallback:chrome-jsDisabled".
  runner->fail(12, "Executing JavaScript is turned off");
  in.frontmostBundleID = "com.google.Chrome";
  Capture page = textCapture(200);
  page.appName = "Google Chrome";
  page.path = CapturePath::screenshot;
  shot.result = page;
  const TimingRow first = CapturePipeline::run(in, env);

  // The assertion shows that the first press still owned its hold when it ended. The second press
  // then gets a hold of its own.
  ASSERT_TRUE(gate->release(in.hold));
  in.hold = gate->acquire([this](double) { events.push_back("gate timeout"); });
  // Puts the presses a minute apart. Only the clock moves, not the scheduler, so the new hold's
  // timer does not fire.
  clock.advance(Seconds(60));
  in.frontmostBundleID = "com.example.notes";
  ax.result = textCapture(79);
  Capture window = textCapture(150);
  window.path = CapturePath::screenshot;
  shot.result = window;
  const TimingRow second = CapturePipeline::run(in, env);

  // After the failed Chrome read the pipeline goes straight to the screenshot; Accessibility is
  // not tried in between.
  EXPECT_EQ(events, (Events{"read chrome 10", "read shot 5", "frame Google Chrome", "clear", "set",
                            "flash success", "row fallback:chrome-jsDisabled", "read ax 7", "read shot 5",
                            "frame Notes", "clear", "set", "flash success", "row fallback"}));
  ASSERT_EQ(appended, (std::vector<TimingRow>{first, second}));
  EXPECT_EQ(first.status, "fallback:chrome-jsDisabled");
  // A bare "fallback": the Chrome failure of the first press is not attached to a press that never
  // read Chrome.
  EXPECT_EQ(second.status, "fallback");
  EXPECT_EQ(first.layer, 0);  // the failed read reset it
  EXPECT_EQ(second.layer, 0);
  EXPECT_EQ(second.app, "Notes");
  // 150 is the length of the screenshot's text, not the 79 characters first read through
  // Accessibility.
  EXPECT_EQ(second.textChars, 150);

  const auto saved = CaptureStore::list();  // newest first
  ASSERT_EQ(saved.size(), 2u);
  const std::string tail =
      " image=none walk=visited:0,text:0,capped:0,zero:0,role:0 walksrc=none region=qualifying:0,timedout:no "
      "winner=none pane=no";
  // The list is newest first, so index 1 is the Chrome press and index 0 the Notes press.
  EXPECT_EQ(firstLine(saved[1].url),
            "# app=Google Chrome path=screenshot status=fallback:chrome-jsDisabled totalMs=" +
                std::to_string(first.totalMs) + tail);
  EXPECT_EQ(firstLine(saved[0].url),
            "# app=Notes path=screenshot status=fallback totalMs=" + std::to_string(second.totalMs) + tail);
}

TEST_F(PipelineTest, RowFieldsAndChromeLayer) {
  ax.result = textCapture(120);
  ax.result->selectionOnly = true;
  // 250.9 ms must be reported as 250: durations are cut to whole milliseconds, not rounded. With
  // 1500 ms of framing the total is 1750.9, reported as 1750.
  ax.during = [this] { clock.advance(Seconds(0.2509)); };
  framer.during = [this] { clock.advance(Seconds(1.5)); };
  TimingRow r = CapturePipeline::run(in, env);
  EXPECT_EQ(r.captureMs, 250);
  EXPECT_EQ(r.frameMs, 1500);
  EXPECT_EQ(r.totalMs, 1750);
  EXPECT_EQ(r.textChars, 120);
  EXPECT_TRUE(r.selectionOnly);
  EXPECT_EQ(r.path, CapturePath::ax);
  // The row carries the process-wide Chrome layer even for an Accessibility press; the harness
  // reset it, so it is not left over from another test.
  EXPECT_EQ(r.layer, ChromeCapture::lastLayer());
}

}  // namespace
}  // namespace tarvo
