/*
 * Drives SettingsModel against fakes for preferences, permissions, the login item and time, with a
 * real timings log in a temporary directory. Work for the GUI thread waits in main, background
 * work waits in offMain and timer ticks wait for scheduler.advance, so a test picks the moment at
 * which a read runs or its answer lands. The usual path is make(), a call on the model,
 * runOffMain(), then expectations on what the model shows. Several tests run queued jobs out of
 * order, or destroy the model first, to show that late answers are dropped.
 */
#include "ui/settings/SettingsModel.h"

#include <deque>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "capture/ScreenshotCapture.h"
#include "core/TimingRow.h"
#include "platform/loginitem/LoginItem.h"
#include "platform/prefs/FakePreferences.h"
#include "platform/prefs/Preferences.h"
#include "support/ManualExecutor.h"
#include "support/Scheduler.h"
#include "support/testing/TempDir.h"
#include "ui/testing/FakeHubServices.h"

namespace tarvo {
namespace {

class SettingsModelTest : public ::testing::Test {
 protected:
  // Must stay the first member: the references and the login pointer below are bound to parts of
  // it as the fixture is constructed, in declaration order.
  testing::FakeHubServices fakes;
  std::shared_ptr<FakePreferenceDomain>& prefs = fakes.preferences;
  ManualExecutor& main = fakes.main;
  ManualScheduler& scheduler = fakes.scheduler;
  testing::TempDir dir;
  std::filesystem::path log = dir.path() / "timings.csv";
  // Background jobs in the order they were queued, oldest at the front. A deque lets tests run
  // them from either end.
  std::deque<std::function<void()>> offMain;
  loginitem::FakeLoginItem* login = &fakes.loginItem;
  int& trustReads = fakes.permissions.trustReads;
  bool& screenGranted = fakes.permissions.screenGranted;
  ChromeJSCheckResult& checkResult = fakes.permissions.checkResult;
  int& checks = fakes.permissions.checks;

  void SetUp() override {
    fakes.permissions.trusted = true;
    screenGranted = false;
  }

  // The log path and the runner are set before services() is called, so the model is built with
  // them. Models made in one test share the same fakes, so what one model stores the next can
  // read.
  std::unique_ptr<SettingsModel> make() {
    fakes.settings.log = log;
    fakes.background.runner = [this](std::function<void()> work) { offMain.push_back(std::move(work)); };
    return std::make_unique<SettingsModel>(fakes.services());
  }
  // Goes through TimingRow's own writer, so the row has the format the product writes, and makes
  // the log if there is none.
  void append(const std::string& status, CapturePath path = CapturePath::chrome) {
    TimingRow row;
    row.app = "Google Chrome";
    row.path = path;
    row.status = status;
    TimingRow::appendToTimingsFile(row, log);
  }
  // Binary mode keeps line ends exactly as given, which the carriage return cases need. The
  // temporary stream closes at the end of the statement, so the bytes are in the file before the
  // model looks at it.
  void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }
  std::string contents() const {
    std::ifstream in(log, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The newest queued job first, and what it posted back.
  void runNewestOffMain() {
    // The queue must not be empty here, as back() on an empty deque is undefined. The job leaves
    // the queue before it runs, so it may queue more work.
    auto work = std::move(offMain.back());
    offMain.pop_back();
    work();
    main.drain();
  }
  // Jobs queued by a running job are run too. Answers posted to the GUI thread land together
  // afterwards, in the final drain.
  void runOffMain() {
    while (!offMain.empty()) {
      auto work = std::move(offMain.front());
      offMain.pop_front();
      work();
    }
    main.drain();
  }
};

TEST_F(SettingsModelTest, ChromePillFollowsTheLogFirstAndTheSavedCheckOtherwise) {
  struct Case {
    std::optional<std::string> newestChromeStatus;  // none: no log
    ChromeReadinessState readiness;
    std::string text;
    SettingsPillTone tone;
  };
  // In the first two cases the log contradicts the saved check and wins: a jsDisabled row beats
  // ready, and an ok row beats notSetUp. The other three have no log, so the saved check decides.
  const Case cases[] = {
      {"fallback:chrome-jsDisabled", ChromeReadinessState::ready, "Not working", SettingsPillTone::warning},
      {"ok", ChromeReadinessState::notSetUp, "Working", SettingsPillTone::good},
      {std::nullopt, ChromeReadinessState::notChecked, "Not checked", SettingsPillTone::neutral},
      {std::nullopt, ChromeReadinessState::notSetUp, "Not set up", SettingsPillTone::warning},
      {std::nullopt, ChromeReadinessState::ready, "Ready", SettingsPillTone::good},
  };
  for (const Case& c : cases) {
    // The log outlives a case. Without this, the third case would still find the ok row of the
    // second.
    std::filesystem::remove(log);
    if (c.newestChromeStatus) append(*c.newestChromeStatus);
    saveChromeReadinessState(*prefs, c.readiness);
    auto model = make();
    model->refreshPermissions();
    runOffMain();
    EXPECT_EQ(model->chromePillText(), c.text) << c.text;
    EXPECT_EQ(model->chromePillTone(), c.tone) << c.text;
  }
}

TEST_F(SettingsModelTest, TheLogIsReadAgainOnlyWhenItsSizeOrDateChanged) {
  append("ok");
  auto model = make();
  model->refreshChromeState();
  runOffMain();
  ASSERT_EQ(model->chromeTileState(), ChromeTileState::working());

  // Same size and date, different words: an unchanged stamp means no read.
  const auto stamp = std::filesystem::last_write_time(log);
  std::string text;
  {
    std::ifstream in(log);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The last ",ok" is the status of the newest row. Its replacement is three characters too, so
  // the size stays the same.
  const auto at = text.rfind(",ok");
  text.replace(at, 3, ",no");
  { std::ofstream(log, std::ios::trunc) << text; }
  // Rewriting the file moved its date, so the old one is put back to make the stamp match again.
  std::filesystem::last_write_time(log, stamp);
  model->refreshChromeState();
  // An empty queue shows that no read was even asked for, so the tile keeps its old answer.
  EXPECT_TRUE(offMain.empty());
  EXPECT_EQ(model->chromeTileState(), ChromeTileState::working());

  append("fallback:chrome-notRunning");
  model->refreshChromeState();
  runOffMain();
  EXPECT_EQ(model->chromeTileState(), ChromeTileState::failing("notRunning"));

  std::filesystem::remove(log);
  // No runOffMain() is needed here: a log that is gone is noticed in the refresh itself, which
  // resets the tile and clears the stamp.
  model->refreshChromeState();
  EXPECT_EQ(model->chromeTileState(), ChromeTileState::reflectsCheckResult());
  EXPECT_FALSE(model->chromeLogStamp());
}

// The tile says what one whole read of the log says, newest row first.
TEST_F(SettingsModelTest, ChromeTileFollowsTheNewestDecidingRowHoweverDeepItIs) {
  const std::string header = std::string(TimingRow::kHeader) + "\n";
  // Rows are spelled out by hand so that the cases can hold quoted fields and odd line ends.
  const auto row = [](const std::string& app, const std::string& path, const std::string& status) {
    return "2026-12-16T07:51:10Z," + app + "," + path + ",1,2,3,4,false,0," + status + "\n";
  };
  std::string undecided;  // well past the first piece read from the end
  // The rows average 58.5 bytes, 52 for "ok" and 65 for "error:nocapture", so 3000 of them make
  // 175,500 bytes. Half say "ok", which must not count as Chrome working because their path is
  // "ax".
  for (int i = 0; i < 3000; ++i) undecided += row("Terminal", "ax", i % 2 ? "ok" : "error:nocapture");
  const std::string failing = row("Google Chrome", "chrome", "fallback:chrome-jsDisabled");
  const std::string working = row("Google Chrome", "chrome", "ok");
  // The insertion moves the line feed to at + 1, so the search goes on from at + 2. Starting any
  // earlier would find the same line feed again and loop without end.
  const auto crlf = [](std::string text) {
    for (auto at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
      text.insert(at, "\r");
    return text;
  };
  struct Case {
    const char* name;
    std::string log;
    ChromeTileState tile;
  };
  // Logs are put together oldest row first. In the first case the working row comes last and
  // outweighs the failing one. In the second the failing row is the newest that decides, despite
  // the 3000 rows after it.
  const Case cases[] = {
      {"deciding row newest", header + failing + undecided + working, ChromeTileState::working()},
      {"deciding row deep in the log", header + working + failing + undecided,
       ChromeTileState::failing("jsDisabled")},
      {"no deciding row", header + undecided, ChromeTileState::reflectsCheckResult()},
      {"header only", header, ChromeTileState::reflectsCheckResult()},
      {"no line feed after the newest row", header + failing + working.substr(0, working.size() - 1),
       ChromeTileState::working()},
      {"a line feed after a carriage return stays in its field",
       header + working + undecided + row("\"Google\r\nChrome\"", "chrome", "fallback:chrome-notRunning"),
       ChromeTileState::failing("notRunning")},
      {"carriage return line ends make one line", crlf(header + working + failing),
       ChromeTileState::reflectsCheckResult()},
      {"a status ending in a carriage return",
       header + failing + row("Chrome", "chrome", "\"ok\r\"") + undecided, ChromeTileState::working()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(log, c.log);
    // A new model has no stamp from the case before, so the log is read afresh.
    auto model = make();
    model->refreshPermissions();
    runOffMain();
    EXPECT_EQ(model->chromeTileState(), c.tile);
    // Checks the tile a second way, against a parse of the whole file without a row limit, so the
    // model's own way of reading must agree with the plain one.
    EXPECT_EQ(model->chromeTileState(),
              ChromeTileState::fromRecentEntries(TimingRow::homeRows(contents(), TimingRow::kNoLimit)));
  }
}

// A heavy user's log takes a while to read: the page never waits for it.
TEST_F(SettingsModelTest, TheLogIsReadOnlyOffTheGuiThreadAndAnOvertakenReadIsDropped) {
  append("ok");
  auto model = make();
  // What the tile shows while the read is still queued, and what it shows once the read has
  // landed.
  struct Step {
    const char* when;
    std::function<void()> act;
    ChromeTileState before, after;
  };
  // The steps share one model and one log, so their order matters: the state before each step is
  // the one the previous step left.
  const Step steps[] = {
      {"the page shows", [&] { model->startPermissionsRefresh(); }, ChromeTileState::reflectsCheckResult(),
       ChromeTileState::working()},
      {"a row is appended",
       [&] {
         append("fallback:chrome-notRunning");
         scheduler.advance(Seconds(2));
       },
       ChromeTileState::working(), ChromeTileState::failing("notRunning")},
      {"the log is replaced",
       [&] {
         const std::filesystem::path other = log.string() + ".new";
         write(other, std::string(TimingRow::kHeader) +
                          "\n2026-12-16T07:51:10Z,Chromium,chrome,1,2,3,4,false,0,ok\n");
         // The new log is written beside the old one and renamed over it, so the log's path goes
         // from the old contents to the new ones in one step.
         std::filesystem::rename(other, log);
         scheduler.advance(Seconds(2));
       },
       ChromeTileState::failing("notRunning"), ChromeTileState::working()},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.when);
    step.act();
    // Everything already posted to the GUI thread lands first. If the tile still shows the old
    // state after that, the new one can come only from the queued job.
    main.drain();
    EXPECT_EQ(offMain.size(), 1u);
    EXPECT_EQ(model->chromeTileState(), step.before);
    runOffMain();
    EXPECT_EQ(model->chromeTileState(), step.after);
  }

  // Two reads in flight, the older one landing last with another answer: it is dropped.
  append("fallback:chrome-jsDisabled");
  // The tick finds a changed log and queues a read. The next tick does the same while this one is
  // still waiting.
  scheduler.advance(Seconds(2));
  append("ok");
  scheduler.advance(Seconds(2));
  ASSERT_EQ(offMain.size(), 2u);
  runNewestOffMain();
  EXPECT_EQ(model->chromeTileState(), ChromeTileState::working());
  // A job reads the log when it runs, not when it is queued. This row gives the older read a
  // failing answer; without it both reads would find "ok" and a missed drop would not show.
  append("fallback:chrome-jsDisabled");
  runNewestOffMain();
  EXPECT_EQ(model->chromeTileState(), ChromeTileState::working());

  // The log goes while its read runs: the tile says so at once and that read is dropped.
  scheduler.advance(Seconds(2));
  std::filesystem::remove(log);
  scheduler.advance(Seconds(2));
  EXPECT_EQ(model->chromeTileState(), ChromeTileState::reflectsCheckResult());
  // Brings the log back so that the waiting job has a failing row to find. Its answer would show
  // on the tile if it were not dropped.
  append("fallback:chrome-jsDisabled");
  // Still the one job from before the removal: the tick that found no log queued nothing.
  ASSERT_EQ(offMain.size(), 1u);
  runOffMain();
  EXPECT_EQ(model->chromeTileState(), ChromeTileState::reflectsCheckResult());

  // The model goes while a read runs: nothing lands.
  append("ok");
  scheduler.advance(Seconds(2));
  ASSERT_EQ(offMain.size(), 1u);
  // The job outlives the model it was made for. With no model left to ask, the test passes by
  // running the job to its end.
  model.reset();
  runOffMain();
}

TEST_F(SettingsModelTest, TheFigureOfTheLastCapturesIsReadOffTheGuiThread) {
  auto model = make();
  int changes = 0;
  QObject::connect(model.get(), &SettingsModel::changed, [&] { ++changes; });
  fakes.settings.p90Figure = 100;
  model->loadP90();
  model->loadP90();
  EXPECT_EQ(model->p90(), std::nullopt);
  ASSERT_EQ(offMain.size(), 2u);
  runNewestOffMain();
  EXPECT_EQ(model->p90(), 100);
  EXPECT_EQ(changes, 1);
  // A figure unlike the accepted 100, so an overtaken read that landed would show in the value as
  // well as in the change count.
  fakes.settings.p90Figure = 5;
  runNewestOffMain();  // overtaken
  EXPECT_EQ(model->p90(), 100);
  EXPECT_EQ(changes, 1);

  model->loadP90();
  model.reset();
  runOffMain();
}

TEST_F(SettingsModelTest, RefreshRunsEveryTwoSecondsUntilStoppedOrReleased) {
  auto model = make();
  model->startPermissionsRefresh();
  EXPECT_EQ(trustReads, 1);
  scheduler.advance(Seconds(2));
  scheduler.advance(Seconds(2));
  EXPECT_EQ(trustReads, 3);
  model->stopPermissionsRefresh();
  scheduler.advance(Seconds(10));
  EXPECT_EQ(trustReads, 3);

  model->startPermissionsRefresh();
  model->startPermissionsRefresh();  // a second start keeps one timer
  scheduler.advance(Seconds(2));
  // Each of the two starts reads at once, which takes the count from 3 to 5, and the single timer
  // adds one. Two timers would give 7.
  EXPECT_EQ(trustReads, 6);
  model.reset();
  scheduler.advance(Seconds(10));
  EXPECT_EQ(trustReads, 6);
}

TEST_F(SettingsModelTest, GrantingScreenRecordingIsRememberedWithinOnePeriod) {
  auto model = make();
  model->startPermissionsRefresh();
  EXPECT_FALSE(prefs->value(SettingsModel::kScreenRecordingRequestedKey));
  EXPECT_EQ(model->screenRecordingState(), SettingsModel::ScreenRecordingState::missing);
  // Nothing tells the model about the grant: it finds out at its next tick and then stores that
  // the permission was requested.
  screenGranted = true;
  scheduler.advance(Seconds(2));
  EXPECT_EQ(prefs->boolean(SettingsModel::kScreenRecordingRequestedKey), true);
  EXPECT_EQ(model->screenRecordingState(), SettingsModel::ScreenRecordingState::granted);
  // Turning the feature off outranks the permission, which is still granted here.
  model->setReadScreens(false);
  EXPECT_EQ(prefs->boolean(kReadScreensAsImagesKey), false);
  EXPECT_EQ(model->screenRecordingState(), SettingsModel::ScreenRecordingState::off);
}

TEST_F(SettingsModelTest, OneChromeCheckAtATimeAndItsOutcomeApplied) {
  struct Case {
    ChromeJSCheckResult result;
    ChromeReadinessState readiness;  // starting from notChecked
    std::optional<std::string> message;
    bool openSettings;
  };
  // Only the first two results say anything about the setting in Chrome, so only they change the
  // readiness. The other three leave it at notChecked and just give a message.
  const Case cases[] = {
      {ChromeJSCheckResult::allowed(), ChromeReadinessState::ready, std::nullopt, false},
      {ChromeJSCheckResult::notAllowed(), ChromeReadinessState::notSetUp,
       "Not yet — the setting is still off", false},
      {ChromeJSCheckResult::notRunning(), ChromeReadinessState::notChecked, "Open Chrome first", false},
      {ChromeJSCheckResult::automationRefused("refused"), ChromeReadinessState::notChecked, "refused", true},
      {ChromeJSCheckResult::unavailable("chrome returned no usable result"), ChromeReadinessState::notChecked,
       "chrome returned no usable result", false},
  };
  for (const Case& c : cases) {
    // Preferences and counters live in the fixture, so each case has to clear what the one before
    // it left.
    prefs->remove(kChromeReadinessStateKey);
    checks = 0;
    checkResult = c.result;
    auto model = make();
    model->runChromeCheck();
    // The second call comes while the first check is in flight and must be ignored, which the
    // count of one confirms below.
    model->runChromeCheck();
    EXPECT_TRUE(model->chromeCheckInFlight());
    runOffMain();
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(model->chromeCheckInFlight());
    EXPECT_EQ(model->chromeReadiness(), c.readiness);
    EXPECT_EQ(loadChromeReadinessState(*prefs), c.readiness);
    EXPECT_EQ(model->chromeCheckMessage(), c.message);
    EXPECT_EQ(model->chromeCheckShowsOpenSystemSettings(), c.openSettings);
  }
}

TEST_F(SettingsModelTest, ACheckThatEndsAfterTheModelIsGoneChangesNothing) {
  auto model = make();
  model->runChromeCheck();
  model.reset();
  runOffMain();
  EXPECT_EQ(loadChromeReadinessState(*prefs), ChromeReadinessState::notChecked);
}

TEST_F(SettingsModelTest, LaunchAtLoginShowsWhatTheLoginItemSaysAfterwards) {
  auto model = make();
  int changes = 0;
  QObject::connect(model.get(), &SettingsModel::changed, [&] { ++changes; });
  model->setLaunchAtLogin(true);
  EXPECT_TRUE(model->launchAtLogin());
  EXPECT_TRUE(login->enabled);
  login->fails = true;
  model->setLaunchAtLogin(false);
  EXPECT_TRUE(model->launchAtLogin());  // springs back
  // The failed change is announced as well. A switch the user has already flipped needs that
  // signal to be drawn back to the true state.
  EXPECT_EQ(changes, 2);
}

TEST_F(SettingsModelTest, ChoicesAreStoredAsTheirRawTextsAndNothingElseIsWritten) {
  auto model = make();
  // Drops anything written while the model was being made, so the list below holds the setters'
  // writes alone.
  prefs->clearWrites();
  model->setOutputMode(OutputMode::keepOnly);
  model->setOutputMode(OutputMode::clipboard);
  model->setCaptureRetention(CaptureRetention::off);
  model->setCaptureRetention(CaptureRetention::sevenDays);
  model->setCaptureRetention(CaptureRetention::twentyFourHours);
  model->setShowInDock(true);
  using W = FakePreferenceDomain::Write;
  const std::vector<W> expected = {
      {W::Kind::set, "outputMode", "keepOnly"},  {W::Kind::set, "outputMode", "clipboard"},
      {W::Kind::set, "captureRetention", "off"}, {W::Kind::set, "captureRetention", "7d"},
      {W::Kind::set, "captureRetention", "24h"}, {W::Kind::set, "showInDock", true},
  };
  EXPECT_EQ(prefs->writes(), expected);
  // A second model on the same preferences shows that the stored texts are read back as the last
  // choices made.
  auto again = make();
  EXPECT_EQ(again->outputMode(), OutputMode::clipboard);
  EXPECT_EQ(again->captureRetention(), CaptureRetention::twentyFourHours);
  EXPECT_TRUE(again->showInDock());
}

}  // namespace
}  // namespace tarvo
