/*
 * Checks the models behind the two permission cards without any widgets, using in-memory
 * preferences and callbacks that record what was asked of them. The Chrome check runs in two steps
 * under the test's control: check() hands a job to `spawn`, which only stores it, and
 * finishChecks() runs it and then drains the executor that carries the result back. Between the
 * two a test can look at a check in flight, start another or destroy the model.
 */
#include <gtest/gtest.h>

#include "core/ChromeReadinessState.h"
#include "platform/prefs/FakePreferences.h"
#include "support/ManualExecutor.h"
#include "ui/home/ChromeSheetModel.h"
#include "ui/home/ScreenRecordingSheetModel.h"

namespace tarvo {
namespace {

using Result = ChromeJSCheckResult;

// Allow asks the system the first time, opens the settings pane if it has asked before, and only
// closes if permission is already there. The request is remembered after Allow even when nothing
// had to be asked, but not after Not now. Each path marks the card as seen and closes last.
TEST(ScreenRecordingSheetModelTest, AllowAndNotNow) {
  struct Case {
    const char* name;
    bool granted;
    bool requestedBefore;
    bool notNow;
    std::vector<std::string> calls;
    bool requestedAfter;
  };
  const Case cases[] = {
      {"already granted", true, false, false, {"close"}, true},
      {"first allow", false, false, false, {"request", "close"}, true},
      {"second allow", false, true, false, {"pane", "close"}, true},
      {"not now", false, false, true, {"close"}, false},
  };
  for (const Case& c : cases) {
    FakePreferenceDomain prefs;
    if (c.requestedBefore) prefs.set(kScreenRecordingRequestedKey, true);
    std::vector<std::string> calls;
    ScreenRecordingSheetModel model{
        .requestScreenRecording = [&] { calls.push_back("request"); },
        .screenRecordingGranted = [&] { return c.granted; },
        .openPane = [&] { calls.push_back("pane"); },
        .onClose = [&] { calls.push_back("close"); },
        .preferences = &prefs,
    };
    c.notNow ? model.notNow() : model.allow();
    EXPECT_EQ(calls, c.calls) << c.name;
    EXPECT_EQ(prefs.boolOr(kScreenRecordingCardSeenKey, false), true) << c.name;
    EXPECT_EQ(prefs.boolOr(kScreenRecordingRequestedKey, false), c.requestedAfter) << c.name;
  }
  EXPECT_TRUE(buildScreenRecordingCardState(false).showsSwitchHint);
  EXPECT_FALSE(buildScreenRecordingCardState(true).showsSwitchHint);
}

// The models hold references to this fixture's preferences and executor, and their callbacks count
// on it. They are locals of the tests, so they go before it does.
class ChromeSheetModelTest : public ::testing::Test {
 protected:
  std::unique_ptr<ChromeSheetModel> make(Result result, bool canOpen = true) {
    auto model = std::make_unique<ChromeSheetModel>(
        ChromeSheetModel::Services{
            .preferences = prefs,
            .main = executor,
            .spawn = [this](std::function<void()> job) { jobs.push_back(std::move(job)); },
            .runCheck =
                [this, result] {
                  ++checks;
                  return result;
                },
            .openAutomationPane = canOpen ? std::function<void()>([this] { ++panes; }) : nullptr,
        },
        [this] { ++closes; });
    return model;
  }
  void finishChecks() {
    // Empties `jobs` before running them, so a job that spawns another would not disturb the loop;
    // the new one would wait for the next call.
    for (auto& job : std::exchange(jobs, {})) job();
    executor.drain();
  }

  FakePreferenceDomain prefs;
  ManualExecutor executor;
  std::vector<std::function<void()>> jobs;
  int checks = 0;
  int closes = 0;
  int panes = 0;
};

TEST_F(ChromeSheetModelTest, Outcomes) {
  using R = ChromeReadinessState;
  struct Case {
    Result result;
    R readiness;
    std::optional<std::string> message;
    bool settings;
    bool answered;
    int closes;
  };
  // Only a success closes the card. When Chrome is not running or cannot be reached nothing was
  // learned, so the card stays unanswered. A refusal counts as an answer but leaves readiness at
  // notChecked, and it alone offers the settings button.
  const Case cases[] = {
      {Result::allowed(), R::ready, std::nullopt, false, true, 1},
      {Result::notAllowed(), R::notSetUp, "Not yet — the setting is still off", false, true, 0},
      {Result::notRunning(), R::notChecked, "Open Chrome first", false, false, 0},
      {Result::automationRefused("refused"), R::notChecked, "refused", true, true, 0},
      {Result::unavailable("no port"), R::notChecked, "no port", false, false, 0},
  };
  for (const Case& c : cases) {
    // The fixture is shared by all the cases, so the saved readiness, the answered mark and the
    // close count are reset for each.
    prefs.replaceAll(nlohmann::json::object());
    closes = 0;
    auto model = make(c.result);
    model->check();
    EXPECT_TRUE(model->state().checkShowsSpinner);
    EXPECT_FALSE(model->state().checkEnabled);
    finishChecks();
    EXPECT_FALSE(model->checkInFlight());
    EXPECT_EQ(loadChromeReadinessState(prefs), c.readiness) << c.message.value_or("allowed");
    EXPECT_EQ(model->state().pill, c.message);
    EXPECT_EQ(model->state().showsOpenSettings, c.settings);
    EXPECT_EQ(prefs.boolOr(kChromeCardAnsweredKey, false), c.answered) << c.message.value_or("allowed");
    EXPECT_EQ(closes, c.closes);
  }
}

TEST_F(ChromeSheetModelTest, OneCheckAtATimeAndTheNextClearsTheLast) {
  auto model = make(Result::automationRefused("refused"));
  model->check();
  model->check();
  // The second check() came while the first was in flight and spawned nothing.
  EXPECT_EQ(jobs.size(), 1u);
  finishChecks();
  EXPECT_TRUE(model->showsOpenSystemSettings());
  model->openAutomationPane();
  EXPECT_EQ(panes, 1);
  EXPECT_EQ(closes, 0);
  // The old message and button go as soon as a new check starts, before its result is known.
  model->check();
  EXPECT_FALSE(model->showsOpenSystemSettings());
  EXPECT_EQ(model->checkMessage(), std::nullopt);
  model->notNow();  // stays available during a check
  EXPECT_EQ(closes, 1);
}

// The model still records that settings would help, but the drawn state offers the button only if
// there is a pane to open.
TEST_F(ChromeSheetModelTest, NoSettingsButtonWithoutAPlaceToOpen) {
  auto model = make(Result::automationRefused("refused"), false);
  model->check();
  finishChecks();
  EXPECT_TRUE(model->showsOpenSystemSettings());
  EXPECT_FALSE(model->state().showsOpenSettings);
}

// The job was already handed over, so it still runs once. With the model gone its result must
// neither close anything nor be saved.
TEST_F(ChromeSheetModelTest, ResultAfterTheSheetWentIsDropped) {
  auto model = make(Result::allowed());
  model->check();
  model.reset();
  finishChecks();
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(loadChromeReadinessState(prefs), ChromeReadinessState::notChecked);
}

}  // namespace
}  // namespace tarvo
