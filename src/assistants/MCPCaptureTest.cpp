/*
 * Runs `MCPCapture` against scripted readers, a scripted framer, and a clock and scheduler moved
 * by hand. A test sets the fixture's fakes first and then calls `run`; the gate's worker picks
 * them up through `makeReaders`. Afterwards the test looks at the result and at what the fakes
 * recorded: the budgets of each reader, the framed captures and the pasted text. Target choice is
 * tested directly, without the fixture.
 */
#include "assistants/MCPCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "support/ManualExecutor.h"
#include "support/Scheduler.h"

namespace tarvo {
namespace {

// Gives one fixed answer and records the budget of each call. It can also be held inside `capture`
// to play a reader that hangs. The mutex is there because the worker reads while the test thread
// inspects or unblocks.
class FakeReader final : public CaptureSource {
 public:
  explicit FakeReader(std::optional<Capture> answer = std::nullopt) : answer_(std::move(answer)) {}
  std::optional<Capture> capture(Seconds timeout) override {
    std::unique_lock lock(mutex_);
    budgets_.push_back(timeout.count());
    if (blocked_) {
      // Tells the test that the reader is now inside the call. A promise can be set once, so a
      // blocked reader serves a single call.
      entered_.set_value();
      // Waiting gives up the mutex, which lets `unblock` take it and change the flag.
      cv_.wait(lock, [&] { return !blocked_; });
    }
    return answer_;
  }
  // Call before the run starts, as the flag is written without the lock.
  void block() { blocked_ = true; }
  // Call once per reader: a promise hands out its future a single time.
  std::future<void> entered() { return entered_.get_future(); }
  void unblock() {
    {
      std::lock_guard lock(mutex_);
      blocked_ = false;
    }
    // Notifies after the lock is gone, so the woken reader can take the mutex at once.
    cv_.notify_all();
  }
  std::vector<double> budgets() {
    std::lock_guard lock(mutex_);
    return budgets_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool blocked_ = false;
  std::promise<void> entered_;
  std::optional<Capture> answer_;
  std::vector<double> budgets_;
};

// Returns whatever `outcome` holds at the time of the call, so a test can change it between runs.
class FakeFramer final : public Framing {
 public:
  FramingOutcome outcome = FrameResult{"# Header line\nBody text", false, false};
  std::vector<Capture> framed;
  // Atomic because the time-out test polls it while the worker may still be framing.
  std::atomic<int> calls{0};
  FramingOutcome frame(const Capture& capture) override {
    framed.push_back(capture);
    // Counted after the capture is stored, so a thread that sees the new count also finds the
    // capture in `framed`.
    ++calls;
    return outcome;
  }
};

Capture capture(std::string bundleID, std::optional<std::string> text, CapturePath path = CapturePath::ax) {
  Capture c;
  // Must come before the next line, which moves `bundleID` away.
  c.appName = "App " + bundleID;
  c.bundleID = std::move(bundleID);
  c.text = std::move(text);
  c.path = path;
  return c;
}

const std::string kOwn = "com.tarvoai.mac";
// Exactly 80 characters, the shortest text that is not thin, so tests using it do not reach for
// the screenshot.
const std::string kLong(80, 'x');

class MCPCaptureTest : public ::testing::Test {
 protected:
  // The gate cancels its timers through the main executor.
  void SetUp() override { MainExecutor::setShared(&main); }
  // Runs what is still queued, such as timer cancellations, before the shared pointer to this
  // fixture's executor is cleared.
  void TearDown() override {
    main.drain();
    MainExecutor::setShared(nullptr);
  }
  MCPCaptureEnvironment environment() {
    MCPCaptureEnvironment env;
    // Reads the fixture's members when called, not when the environment is made, so each run gets
    // the fakes set at that moment.
    env.makeReaders = [this](const AppActivation& target) {
      ++builds;
      aimedAt.push_back(target.pid);
      return MCPCaptureReaders{chrome, ax, screenshot, framer, imageReading};
    };
    env.gate = &gate;
    env.writePasteboard = [this](const std::string& text) { pasted.push_back(text); };
    env.clock = &clock;
    return env;
  }
  // The default frontmost application is the assistant, so a history holding one other application
  // makes that one the target.
  MCPCaptureResult run(std::vector<AppActivation> history, bool copy = false,
                       std::optional<std::string> frontmost = std::string("com.example.assistant")) {
    return MCPCapture::run(environment(), history, frontmost, kOwn, copy);
  }

  ManualExecutor main;
  ManualScheduler scheduler;
  ManualClock clock;
  // Declared after the scheduler and the clock it refers to, so it is destroyed before them.
  CaptureGate gate{std::make_shared<SchedulerGateTimer>(scheduler), [this] { return clock.now(); }};
  std::shared_ptr<FakeReader> chrome = std::make_shared<FakeReader>();
  std::shared_ptr<FakeReader> ax = std::make_shared<FakeReader>();
  std::shared_ptr<FakeReader> screenshot = std::make_shared<FakeReader>();
  std::shared_ptr<FakeFramer> framer = std::make_shared<FakeFramer>();
  bool imageReading = true;
  int builds = 0;
  std::vector<std::int32_t> aimedAt;
  std::vector<std::string> pasted;
};

TEST(MCPCaptureTargetTest, ChoosesTheNewestOtherApplication) {
  const std::vector<AppActivation> history = {{"org.gnome.Terminal", 1, {}},
                                              {"org.gnome.TextEditor", 2, {}},
                                              {kOwn, 3, {}},
                                              {"com.assistant", 4, {}}};
  // The walk passes pid 4, which is in front, and pid 3, which is this application, and stops at
  // pid 2.
  EXPECT_EQ(MCPCapture::chooseTarget(history, std::string("com.assistant"), kOwn)->bundleID,
            "org.gnome.TextEditor");
  // With the editor in front, the assistant is a candidate like any other and, being newest, wins.
  EXPECT_EQ(MCPCapture::chooseTarget(history, std::string("org.gnome.TextEditor"), kOwn)->bundleID,
            "com.assistant");
  EXPECT_FALSE(MCPCapture::chooseTarget({}, std::nullopt, kOwn));
  // Each entry is ruled out for a different reason: one is in front, the other is this
  // application.
  EXPECT_FALSE(MCPCapture::chooseTarget({{"com.assistant", 4, {}}, {kOwn, 3, {}}},
                                        std::string("com.assistant"), kOwn));
  EXPECT_FALSE(MCPCapture::chooseTarget({{"", 4, {}}}, std::nullopt, kOwn)) << "no frontmost skips empty ids";
}

TEST_F(MCPCaptureTest, AccessibilityReadFramedAndSplit) {
  ax = std::make_shared<FakeReader>(capture("org.gnome.TextEditor", kLong));
  // The blank line shows both halves of the rule: the split drops one line feed and keeps the
  // other, and the copy joins "# Header", "\n" and "\nBody\nmore" back into the original.
  framer->outcome = FrameResult{"# Header\n\nBody\nmore", false, false};
  const auto result = run({{"org.gnome.TextEditor", 2, {}}}, /*copy=*/true);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->header, "# Header");
  EXPECT_EQ(result->text, "\nBody\nmore") << "only one line feed after the header goes";
  EXPECT_EQ(result->appName, "App org.gnome.TextEditor");
  EXPECT_EQ(result->path, "ax");
  EXPECT_EQ(aimedAt, std::vector<std::int32_t>{2}) << "the readers read the target, not what is in front";
  EXPECT_EQ(ax->budgets(), std::vector<double>{0.7});
  EXPECT_TRUE(chrome->budgets().empty());
  EXPECT_TRUE(screenshot->budgets().empty()) << "80 characters are enough";
  EXPECT_EQ(pasted, std::vector<std::string>{"# Header\n\nBody\nmore"});
  EXPECT_EQ(gate.currentHold(), nullptr) << "released";
}

TEST_F(MCPCaptureTest, ChromeOnlyForGoogleChrome) {
  chrome = std::make_shared<FakeReader>(capture("com.google.Chrome", kLong, CapturePath::chrome));
  auto result = run({{"com.google.Chrome", 2, {}}});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->path, "chrome");
  EXPECT_EQ(chrome->budgets(), std::vector<double>{1.0});
  // The result is ignored, since the default `ax` fake has no answer and the run fails. The budget
  // alone shows that Chromium went to the accessibility reader.
  run({{"org.chromium.Chromium", 2, {}}});
  EXPECT_EQ(ax->budgets(), std::vector<double>{0.7});
}

TEST_F(MCPCaptureTest, ReadingsOfOtherApplicationsAreDropped) {
  // Both readers answer with the assistant's window. Dropping the first reading makes the run try
  // the screenshot, which is dropped too, so nothing reaches the framer.
  ax = std::make_shared<FakeReader>(capture("com.example.assistant", kLong));
  screenshot =
      std::make_shared<FakeReader>(capture("com.example.assistant", std::nullopt, CapturePath::screenshot));
  const auto result = run({{"org.gnome.TextEditor", 2, {}}});
  EXPECT_EQ(result, std::unexpected(MCPCaptureError::of(MCPCaptureError::Kind::captureUnavailable)));
  EXPECT_TRUE(framer->framed.empty());
}

TEST_F(MCPCaptureTest, ThinTextIsRetriedAsAScreenshot) {
  struct Case {
    std::optional<std::string> text;
    bool imageReading;
    bool screenshotAnswers;
    bool retried;
    std::optional<std::string> framedPath;
  };
  // In order: 79 characters are replaced by the screenshot; 80 are kept without a retry; a missing
  // text is retried; 10 characters stay when the screenshot gives nothing; and 10 stay untried
  // when image reading is off.
  const Case cases[] = {
      {std::string(79, 'x'), true, true, true, "screenshot"}, {std::string(80, 'x'), true, true, false, "ax"},
      {std::nullopt, true, true, true, "screenshot"},         {std::string(10, 'x'), true, false, true, "ax"},
      {std::string(10, 'x'), false, true, false, "ax"},
  };
  for (const auto& c : cases) {
    // A missing text shows up in the trace as 6, the length of "(none)".
    SCOPED_TRACE(c.text.value_or("(none)").size());
    // New fakes on each pass, so the recorded budgets belong to this case alone.
    ax = std::make_shared<FakeReader>(capture("org.gnome.TextEditor", c.text));
    screenshot = std::make_shared<FakeReader>(
        c.screenshotAnswers
            ? std::optional(capture("org.gnome.TextEditor", std::nullopt, CapturePath::screenshot))
            : std::nullopt);
    imageReading = c.imageReading;
    const auto result = run({{"org.gnome.TextEditor", 2, {}}});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->path, c.framedPath);
    EXPECT_EQ(screenshot->budgets(), c.retried ? std::vector<double>{0.5} : std::vector<double>{});
  }
}

TEST_F(MCPCaptureTest, FailuresAndNoCopy) {
  EXPECT_EQ(run({}, true), std::unexpected(MCPCaptureError::of(MCPCaptureError::Kind::noTarget)));
  // The default accessibility fake answers nothing, and with image reading off no second attempt
  // follows, so there is nothing to frame.
  imageReading = false;
  EXPECT_EQ(run({{"org.gnome.TextEditor", 2, {}}}, true),
            std::unexpected(MCPCaptureError::of(MCPCaptureError::Kind::captureUnavailable)));

  ax = std::make_shared<FakeReader>(capture("org.gnome.TextEditor", kLong));
  framer->outcome = std::unexpected(FramingFailure(FramingError::timeout(30)));
  EXPECT_EQ(run({{"org.gnome.TextEditor", 2, {}}}, true),
            std::unexpected(MCPCaptureError::framing(FramingError::timeout(30))));
  // The other kind of framing failure carries no `FramingError` and comes back as `shape`.
  framer->outcome = std::unexpected(FramingFailure(JSONWriteError{}));
  EXPECT_EQ(run({{"org.gnome.TextEditor", 2, {}}}, true),
            std::unexpected(MCPCaptureError::framing(FramingError::of(FramingError::Kind::shape))));
  EXPECT_TRUE(pasted.empty()) << "failures are never copied";
  // Four runs were made, but the first had no target and returned before `makeReaders`.
  EXPECT_EQ(builds, 3) << "readers are built afresh for every run that has a target";
}

TEST_F(MCPCaptureTest, EmptyTextCopiesOnlyTheHeader) {
  ax = std::make_shared<FakeReader>(capture("org.gnome.TextEditor", kLong));
  // Without a line feed the whole text is the header, and the copy must not gain a trailing one.
  framer->outcome = FrameResult{"Only a header", false, false};
  const auto result = run({{"org.gnome.TextEditor", 2, {}}}, true);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->text, "");
  EXPECT_EQ(pasted, std::vector<std::string>{"Only a header"});
}

TEST_F(MCPCaptureTest, BusyGateAnswersAtOnceWithoutReading) {
  // The test holds the gate itself, so `run` is refused before its worker callable starts and no
  // readers are built.
  auto hold = gate.acquire([](double) {});
  ASSERT_TRUE(hold);
  EXPECT_EQ(run({{"org.gnome.TextEditor", 2, {}}}, true),
            std::unexpected(MCPCaptureError::of(MCPCaptureError::Kind::busy)));
  EXPECT_EQ(builds, 0);
  gate.release(hold);
}

TEST_F(MCPCaptureTest, HoldTimeOutDropsTheLateResult) {
  ax = std::make_shared<FakeReader>(capture("org.gnome.TextEditor", kLong));
  ax->block();
  // Taken before the run starts, so the future is ready to wait on when the reader signals.
  auto entered = ax->entered();
  // Needs its own thread: `run` blocks until the scheduler moves, and this thread is the one that
  // moves it.
  auto running = std::async(std::launch::async, [&] { return run({{"org.gnome.TextEditor", 2, {}}}, true); });
  // Waits until the reader is inside its call. Advancing earlier could move time before the hold
  // exists.
  entered.wait();
  scheduler.advance(Seconds(35));
  EXPECT_EQ(running.get(), std::unexpected(MCPCaptureError::of(MCPCaptureError::Kind::holdTimedOut)));
  EXPECT_EQ(gate.currentHold(), nullptr) << "the gate is free again";
  // Lets the stuck worker go on to framing, after `run` has already returned.
  ax->unblock();
  // The late result is framed but never copied (the copy would follow the framing on the worker).
  for (int i = 0; i < 400 && framer->calls == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The loop above polls for up to 400 × 5 ms, or 2 seconds, before this check.
  EXPECT_EQ(framer->calls, 1);
  // A copy that does not happen gives no signal to wait for, so a short pause leaves time for a
  // wrong one to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(pasted.empty());
}

}  // namespace
}  // namespace tarvo
