/*
 * Drives the onboarding model through its public actions and checks the step, flags, saved
 * preference, timers and try-it results. Time and log reads move only when a test says so:
 * advancing the clock fires the polls, which queue reads, and settling or running the queue lets
 * the results land. Log rows written before a read runs are what that read finds, so the order of
 * writing, advancing and settling decides whether a row is baseline or a new capture. Two further
 * tests cover the mapping of saved names to steps and the comparison of log snapshots.
 */
#include "ui/onboarding/OnboardingModel.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "history/CaptureStatusText.h"
#include "platform/prefs/FakePreferences.h"
#include "support/Scheduler.h"
#include "support/testing/TempDir.h"
#include "ui/testing/OnboardingTestEnvironment.h"

namespace tarvo {
namespace {

using Step = OnboardingState::Step;

std::string logWith(const std::vector<std::string>& statuses) {
  return testing::OnboardingTestEnvironment::logWith(statuses);
}

// One model against a manual clock, in-memory preferences and a scripted desktop.
struct Harness {
  explicit Harness(nlohmann::json prefs = nlohmann::json::object(), bool granted = true)
      : preferences(std::move(prefs)) {
    // Set before make(), because the constructor already asks for trust when it resumes at a late
    // step.
    env.granted = granted;
  }

  // `settled`: the reads it asked for have landed.
  OnboardingModel& make(bool settled = true) {
    model = std::make_unique<OnboardingModel>(env.services(preferences));
    // On the try-it step this lands the baseline, so rows written before make() belong to it and
    // rows written afterwards count as new. Pass false to hold the baseline read in the queue.
    if (settled) reads.settle();
    return *model;
  }
  std::optional<std::string> savedStep() { return preferences.string("onboardingStep"); }
  // One poll interval, and the read it asked for lands.
  void tick() {
    // Firing the poll only queues a read; without settling, the model would still show the state
    // from before the tick.
    scheduler.advance(Seconds(OnboardingModel::kPollInterval));
    reads.settle();
  }
  void writeLog(const std::vector<std::string>& statuses) { env.writeLog(logWith(statuses)); }

  testing::OnboardingTestEnvironment env;
  FakePreferenceDomain preferences;
  // These references alias this object's own env, so assigning through them changes what the
  // model's services report. A moved Harness would still refer to the old env.
  ManualScheduler& scheduler = env.scheduler;
  bool& granted = env.granted;
  bool& keepOnly = env.keepOnly;
  testing::BackgroundQueue& reads = env.logReads;
  std::optional<std::string>& clipboard = env.clipboard;
  std::optional<std::string>& kept = env.kept;
  std::vector<std::string>& events = env.events;
  // Declared last so that it is destroyed first, while the scheduler and preferences it holds by
  // reference still exist.
  std::unique_ptr<OnboardingModel> model;
};

TEST(OnboardingStateTest, SavedNamesMapToSteps) {
  // Some names that are no longer than an alias still resolve, such as "chrome" to sign-in and
  // "hotkey" to try-it. Matching is exact: a different case or a trailing space falls back to
  // welcome.
  const std::vector<std::pair<std::optional<std::string>, Step>> cases = {
      {std::nullopt, Step::welcome}, {"welcome", Step::welcome},
      {"signIn", Step::signIn},      {"screenRecording", Step::signIn},
      {"chrome", Step::signIn},      {"accessibility", Step::accessibility},
      {"tryIt", Step::tryIt},        {"hotkey", Step::tryIt},
      {"", Step::welcome},           {"TryIt", Step::welcome},
      {"tryIt ", Step::welcome},
  };
  for (const auto& [saved, step] : cases)
    EXPECT_EQ(OnboardingState::step(saved), step) << saved.value_or("<none>");
  // Whatever publishStep() saves must read back as the same step, or a restart would resume
  // somewhere else.
  for (Step step : OnboardingState::kAllSteps)
    EXPECT_EQ(OnboardingState::step(std::string(OnboardingState::savedName(step))), step);
}

TEST(OnboardingModelTest, ResumesAtTheSavedStepAsTheFlagsAllow) {
  struct Case {
    nlohmann::json prefs;
    bool granted;
    Step step;
    OnboardingState::Permissions flags;
  };
  // The flags stand in the order started, signInReady, accessibilityReady. "hotkey" without trust
  // first sets all three, then loses the last one and lands on Accessibility. The "accessibility"
  // row runs without trust because with it the model would move on to try-it during construction.
  const Case cases[] = {
      {nlohmann::json::object(), true, Step::welcome, {}},
      {{{"onboardingStep", ""}}, true, Step::welcome, {}},
      {{{"onboardingStep", "chrome"}}, true, Step::signIn, {true, false, false}},
      {{{"onboardingStep", "accessibility"}}, false, Step::accessibility, {true, true, false}},
      {{{"onboardingStep", "hotkey"}}, true, Step::tryIt, {true, true, true}},
      {{{"onboardingStep", "hotkey"}}, false, Step::accessibility, {true, true, false}},
      {{{"onboardingStep", "tryIt"}, {"onboardingComplete", true}}, true, Step::welcome, {}},
      {{{"onboardingStep", "signIn"}, {"onboardingComplete", false}},
       true,
       Step::signIn,
       {true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefs.dump());
    Harness h(c.prefs, c.granted);
    OnboardingModel& model = h.make();
    EXPECT_EQ(model.step(), c.step);
    EXPECT_EQ(model.permissions(), c.flags);
    // Resuming writes the derived step back, so a saved "chrome" becomes "signIn".
    EXPECT_EQ(h.savedStep(), std::string(OnboardingState::savedName(c.step)));
    EXPECT_EQ(model.isAccessibilityPolling(), c.step == Step::accessibility);
    EXPECT_EQ(model.isTryItPolling(), c.step == Step::tryIt);
  }
}

TEST(OnboardingModelTest, EveryEventFollowsTheStepRuleAndSavesEachTime) {
  Harness h({}, false);
  OnboardingModel& model = h.make();
  // Construction has already saved the step once; clearing leaves just the two calls below to
  // count.
  h.preferences.clearWrites();
  model.recomputeStep();
  model.recomputeStep();
  EXPECT_EQ(h.preferences.writes().size(), 2u) << "saved every time, changed or not";

  model.goBack();      // on welcome: nothing
  model.signInDone();  // not on sign-in: nothing
  EXPECT_EQ(model.step(), Step::welcome);
  EXPECT_EQ(model.permissions(), OnboardingState::Permissions{});

  model.begin();
  EXPECT_EQ(model.step(), Step::signIn);
  model.goBack();
  EXPECT_EQ(model.step(), Step::welcome);
  model.begin();
  model.signInDone();
  EXPECT_EQ(model.step(), Step::accessibility);
  EXPECT_EQ(h.savedStep(), "accessibility");
  // Going back clears signInReady alone, which is enough because the rule stops at the first flag
  // not set.
  model.goBack();
  EXPECT_EQ(model.step(), Step::signIn);
  EXPECT_FALSE(model.isAccessibilityPolling());
  model.signInDone();
  // Trust arrives after the immediate check made on entering the step, so it is the repeating poll
  // that has to notice it.
  h.granted = true;
  h.tick();
  EXPECT_EQ(model.step(), Step::tryIt);
  EXPECT_EQ(model.permissions(), (OnboardingState::Permissions{true, true, true}));
  model.goBack();  // on try-it: nothing
  EXPECT_EQ(model.step(), Step::tryIt);
}

TEST(OnboardingModelTest, AlreadyTrustedMovesStraightOnWithNoTimerLeft) {
  Harness h({{"onboardingStep", "signIn"}}, true);
  OnboardingModel& model = h.make();
  EXPECT_EQ(h.scheduler.pending(), 0u);
  // Entering Accessibility polls at once, finds trust and publishes try-it from inside the first
  // publish. When control returns to startAccessibilityPoll() the step has changed, so it starts
  // no timer of its own.
  model.signInDone();
  EXPECT_EQ(model.step(), Step::tryIt);
  EXPECT_FALSE(model.isAccessibilityPolling());
  EXPECT_EQ(h.scheduler.pending(), 1u) << "only the try-it poll";
  model.stopPolls();
  EXPECT_EQ(h.scheduler.pending(), 0u);
}

// Every press switches the support on and opens the settings, as its words say; the recovery
// clock runs from the first.
TEST(OnboardingModelTest, EveryAccessibilityPressAsksAndTheHintComesThirtySecondsAfterTheFirst) {
  Harness h({{"onboardingStep", "accessibility"}}, false);
  OnboardingModel& model = h.make();
  EXPECT_EQ(model.accessibilityCardState(), AccessibilityCardState{});
  model.requestAccessibilityAccess();
  h.scheduler.advance(Seconds(10));
  model.requestAccessibilityAccess();
  EXPECT_EQ(h.events, (std::vector<std::string>{"request", "pane", "request", "pane"}));
  EXPECT_EQ(model.accessibilityCardState(), (AccessibilityCardState{false, true, false}));
  // Together with the 10 s above this makes 29.9 s since the first press; the next 0.1 s reaches
  // 30. Had the second press restarted the clock, the hint would be due at 40 s.
  h.scheduler.advance(Seconds(19.9));
  EXPECT_FALSE(model.accessibilityRecoveryElapsed());
  h.scheduler.advance(Seconds(0.1));
  EXPECT_EQ(model.accessibilityCardState(), (AccessibilityCardState{false, true, true}));
  EXPECT_EQ(model.step(), Step::accessibility) << "still polling";
  h.granted = true;
  h.tick();
  EXPECT_EQ(model.step(), Step::tryIt);
  // The grant sets the first field, and nothing in the model clears the other two.
  EXPECT_EQ(model.accessibilityCardState(), (AccessibilityCardState{true, true, true})) << "stays set";
}

TEST(OnboardingModelTest, NoRecoveryHintOnceGrantedAndNothingAfterTheModelIsGone) {
  Harness h({{"onboardingStep", "accessibility"}}, false);
  h.make().requestAccessibilityAccess();
  h.granted = true;
  h.tick();
  // The clock now stands 30.5 s after the press, past the recovery closure, which found
  // accessibilityReady set and left the hint off.
  h.scheduler.advance(Seconds(30));
  EXPECT_FALSE(h.model->accessibilityRecoveryElapsed());

  Harness gone({{"onboardingStep", "accessibility"}}, false);
  gone.make().requestAccessibilityAccess();
  gone.model.reset();
  gone.granted = true;
  // The destructor cancelled the Accessibility poll, so the 62 intervals that fit in 31 s run
  // nothing. The recovery closure is not cancelled and returns at its alive_ check.
  EXPECT_EQ(gone.scheduler.advance(Seconds(31)), 1) << "only the 30 s closure, which finds nothing";
}

TEST(OnboardingModelTest, TryItJudgesEachNewRowOnce) {
  Harness h({{"onboardingStep", "tryIt"}}, true);
  h.writeLog({"ok"});  // an earlier capture: the baseline
  h.clipboard = "Mail — a note from Ann\nbody";
  OnboardingModel& model = h.make();
  // The log has not changed since the baseline, so this read judges nothing and the earlier "ok"
  // does not pass the step.
  h.tick();
  EXPECT_TRUE(model.tryItWaiting());
  EXPECT_FALSE(model.tryItFailureMessage());

  struct Case {
    const char* status;
    std::string message;
  };
  // Both paste statuses share one message, an error is worded through statusLine(), and a status
  // without wording of its own is quoted as it stands.
  const Case failures[] = {
      {"busy", "Still capturing the previous press — try again in a moment"},
      {"paste", "That's the paste-last hotkey — try the capture hotkey instead"},
      {"paste:nocapture", "That's the paste-last hotkey — try the capture hotkey instead"},
      {"error:timeout", "That capture failed (" + *statusLine("error:timeout") + ") — try again"},
      {"assistant", "That capture failed (assistant) — try again"},
  };
  std::vector<std::string> statuses = {"ok"};
  for (const Case& c : failures) {
    // Rows are appended and each judgement moves the baseline along, so every pass sees exactly
    // one new newest row and its message replaces the previous one.
    statuses.push_back(c.status);
    h.writeLog(statuses);
    h.tick();
    EXPECT_EQ(model.tryItFailureMessage(), c.message) << c.status;
    EXPECT_TRUE(model.tryItWaiting());
    EXPECT_TRUE(model.isTryItPolling());
  }
  // A fallback counts as a success: it clears the last failure message, ends the wait and takes
  // the header from the first line of the clipboard.
  statuses.push_back("fallback:chrome-timeout");
  h.writeLog(statuses);
  h.tick();
  EXPECT_FALSE(model.tryItWaiting());
  EXPECT_FALSE(model.tryItFailureMessage());
  EXPECT_EQ(model.tryItHeader(), "Mail — a note from Ann");
  EXPECT_EQ(h.scheduler.pending(), 0u) << "the poll stops after success";
}

// An assistant's call is not the person's try: it neither passes the step nor shows its status as a
// failed capture.
TEST(OnboardingModelTest, TryItPassesOverAnAssistantsRows) {
  Harness h({{"onboardingStep", "tryIt"}}, true);
  h.writeLog({"ok"});
  h.clipboard = "Mail — a note from Ann\nbody";
  OnboardingModel& model = h.make();
  h.tick();
  std::vector<std::string> statuses = {"ok"};
  // A success, an error, a busy and a refusal, each marked with an mcp source. Without the check
  // in judgeTryIt() the first would pass the step with whatever the clipboard holds.
  for (const char* status :
       {"ok;source=mcp:Desk Helper;tool=tarvo_capture", "error:mcp;source=mcp:Desk Helper;tool=tarvo_capture",
        "busy;source=mcp:Desk Helper;tool=tarvo_capture", "refused:unapproved;source=mcp:unknown"}) {
    statuses.push_back(status);
    h.writeLog(statuses);
    h.tick();
    EXPECT_TRUE(model.tryItWaiting()) << status;
    EXPECT_FALSE(model.tryItFailureMessage()) << status;
  }
  // The baseline has moved past the assistant's rows, so this plain row is the only change the
  // next read finds.
  statuses.push_back("ok");
  h.writeLog(statuses);
  h.tick();
  EXPECT_FALSE(model.tryItWaiting()) << "the person's own press is still judged";
}

TEST(OnboardingModelTest, TheHeaderComesFromWhereTheCaptureWent) {
  struct Case {
    bool keepOnly;
    std::optional<std::string> clipboard, kept;
    std::optional<std::string> header;
  };
  // A missing header does not hold the step back: with nothing to read from the chosen source the
  // try still succeeds, and the other source is not used in its place.
  const Case cases[] = {
      {false, "Copied header\nrest", "Kept header\nrest", "Copied header"},
      {false, std::nullopt, "Kept header", std::nullopt},
      // The clipboard holds what the user copied last, maybe a password: never shown as the result.
      {true, "hunter2", "Kept header\nrest", "Kept header"},
      {true, "hunter2", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Harness h({{"onboardingStep", "tryIt"}}, true);
    h.keepOnly = c.keepOnly;
    h.clipboard = c.clipboard;
    h.kept = c.kept;
    // The baseline is then an empty snapshot, against which the first row written counts as a new
    // capture.
    OnboardingModel& model = h.make();  // no log yet
    h.writeLog({"ok-truncatedheader"});
    h.tick();
    EXPECT_FALSE(model.tryItWaiting());
    EXPECT_EQ(model.tryItHeader(), c.header) << c.keepOnly;
    EXPECT_EQ(model.tryItKeptOnly(), c.keepOnly);
  }
}

TEST(OnboardingModelTest, EnteringTryItTakesAFreshBaselineAndRepublishingRestartsNothing) {
  Harness h({{"onboardingStep", "tryIt"}}, true);
  h.writeLog({"ok", "busy"});
  OnboardingModel& model = h.make();
  ASSERT_TRUE(model.tryItBaseline());
  // The "busy" row was there on entry, so it is part of the baseline and produces no failure
  // message.
  EXPECT_EQ(model.tryItBaseline()->newestRow->status, "busy");
  h.writeLog({"ok", "busy", "error:nocapture"});
  h.tick();
  ASSERT_TRUE(model.tryItFailureMessage());
  // Restarting the poll here would clear the message and take "error:nocapture" into a new
  // baseline; the single pending timer below shows that no second poll was added either.
  model.recomputeStep();
  EXPECT_TRUE(model.tryItFailureMessage()) << "the same step again: no fresh start";
  EXPECT_EQ(h.scheduler.pending(), 1u);
  EXPECT_EQ(h.savedStep(), "tryIt");
}

// A heavy user's log takes a while to read: the step never waits for it. Each read is asked for on
// the GUI thread and done by a worker, here only when the test runs it, so what it finds is the log
// as the test left it just before.
TEST(OnboardingModelTest, TheLogIsReadOnlyOffTheGuiThreadAndAnOvertakenReadIsDropped) {
  Harness h({{"onboardingStep", "tryIt"}}, true);
  h.clipboard = "Mail — a note from Ann\nbody";
  h.writeLog({"ok"});
  std::vector<std::string> statuses = {"ok"};
  struct Moment {
    const char* when;
    std::function<void()> act;
    const char* newRow;  // written after the act, before its read runs
    std::optional<std::string> message;
  };
  const Moment moments[] = {
      // A press while the baseline is read belongs to the baseline; the tick that comes before
      // it lands asks for nothing, so no later read can land first.
      {"the step starts",
       [&] {
         // Leaves the baseline read queued, so the tick that follows finds tryItReading_ set and
         // asks for nothing. That is why one read is expected below, not two.
         h.make(false);
         h.scheduler.advance(Seconds(OnboardingModel::kPollInterval));
       },
       "error:timeout", std::nullopt},
      {"a tick", [&] { h.scheduler.advance(Seconds(OnboardingModel::kPollInterval)); }, "busy",
       TryItPollSnapshot::failureMessage("busy")},
      {"a tick after a failure", [&] { h.scheduler.advance(Seconds(OnboardingModel::kPollInterval)); },
       "paste", TryItPollSnapshot::failureMessage("paste")},
  };
  for (const Moment& step : moments) {
    SCOPED_TRACE(step.when);
    // The first moment creates the model itself, so there is no message to compare with yet.
    const std::optional<std::string> before = h.model ? h.model->tryItFailureMessage() : std::nullopt;
    step.act();
    // Runs whatever is waiting for the GUI thread, to show that no result can arrive before the
    // worker has done its read.
    h.env.main.drain();
    ASSERT_EQ(h.reads.size(), 1u);
    EXPECT_EQ(h.model->tryItFailureMessage(), before);
    statuses.push_back(step.newRow);
    // Written after the read was asked for but before it runs, so the read finds it. In the first
    // moment that puts "error:timeout" into the baseline, hence no message; in the later ones the
    // row is judged.
    h.writeLog(statuses);
    h.reads.runNext();
    EXPECT_EQ(h.model->tryItFailureMessage(), step.message);
    ASSERT_TRUE(h.model->tryItBaseline());
    EXPECT_EQ(h.model->tryItBaseline()->newestRow->status, step.newRow);
    EXPECT_TRUE(h.model->tryItWaiting());
  }
  OnboardingModel& model = *h.model;

  // The step is left and entered again while a read runs: that read lands first and is dropped, so
  // the fresh baseline is the log as the step found it again.
  h.scheduler.advance(Seconds(OnboardingModel::kPollInterval));
  // A read is queued at this point. Losing trust sends the step back to Accessibility, and
  // stopping the try-it poll raises the read number, which makes that queued read stale.
  h.granted = false;
  model.recomputeStep();
  ASSERT_EQ(model.step(), Step::accessibility);
  h.granted = true;
  // This tick belongs to the Accessibility poll: it finds trust again, enters try-it and queues a
  // fresh baseline read behind the stale one.
  h.scheduler.advance(Seconds(OnboardingModel::kPollInterval));
  ASSERT_EQ(model.step(), Step::tryIt);
  ASSERT_EQ(h.reads.size(), 2u);
  h.reads.runNext();
  EXPECT_FALSE(model.tryItBaseline()) << "the read of the step left behind";
  // Added between the two reads, so only the fresh one sees it. As part of the baseline it is not
  // judged, and no failure message appears.
  statuses.push_back("error:nocapture");
  h.writeLog(statuses);
  h.reads.runNext();
  ASSERT_TRUE(model.tryItBaseline());
  EXPECT_EQ(model.tryItBaseline()->newestRow->status, "error:nocapture");
  EXPECT_FALSE(model.tryItFailureMessage());

  // The model goes while a read runs: nothing lands.
  h.scheduler.advance(Seconds(OnboardingModel::kPollInterval));
  ASSERT_EQ(h.reads.size(), 1u);
  h.model.reset();
  statuses.push_back("ok");
  h.writeLog(statuses);
  // No expectation follows: the point is that the result lands without touching the destroyed
  // model.
  h.reads.runNext();
}

TEST(TryItPollSnapshotTest, ANewCaptureIsAChangedNewestRow) {
  const HomeTimingRow row{"2026-12-16T07:51:10Z", "Mail", "Text", 300, "ok"};
  // Copies the row and edits one field, so each case below differs from the baseline in that field
  // alone.
  auto changed = [&](auto edit) {
    HomeTimingRow r = row;
    edit(r);
    return r;
  };
  const TryItPollSnapshot base{row};
  struct Case {
    const char* name;
    TryItPollSnapshot baseline, current;
    bool isNew;
  };
  // A change in any one of the five fields makes a new capture. An empty current snapshot does
  // not, although it differs from the baseline, because there is no row to judge.
  const Case cases[] = {
      {"same row", base, {row}, false},
      {"nothing now", base, {std::nullopt}, false},
      {"first row", {}, {row}, true},
      {"time", base, {changed([](auto& r) { r.time = "2026-12-16T07:51:11Z"; })}, true},
      {"app", base, {changed([](auto& r) { r.app = "Notes"; })}, true},
      {"path", base, {changed([](auto& r) { r.pathLabel = "Chrome"; })}, true},
      {"total", base, {changed([](auto& r) { r.totalMs = 301; })}, true},
      {"status", base, {changed([](auto& r) { r.status = "busy"; })}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TryItPollSnapshot::showsNewCapture(c.baseline, c.current), c.isNew) << c.name;
  testing::TempDir dir;
  const std::filesystem::path log = dir.path() / "timings.csv";
  // A log that does not exist yet reads as an empty snapshot rather than failing, which lets the
  // try-it step start before the first capture.
  EXPECT_EQ(TryItPollSnapshot::read(log), TryItPollSnapshot{}) << "no log";
  // The temporary stream closes at the end of this statement, so the rows are on disk before the
  // next line reads them.
  std::ofstream(log, std::ios::binary) << logWith({"ok", "busy"});
  // The newest row is the last one written.
  EXPECT_EQ(TryItPollSnapshot::read(log).newestRow->status, "busy");
}

}  // namespace
}  // namespace tarvo
