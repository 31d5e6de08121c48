#include "ui/settings/SettingsModel.h"

#include <deque>
#include <fstream>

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
  testing::FakeHubServices fakes;
  std::shared_ptr<FakePreferenceDomain>& prefs = fakes.preferences;
  ManualExecutor& main = fakes.main;
  ManualScheduler& scheduler = fakes.scheduler;
  testing::TempDir dir;
  std::filesystem::path log = dir.path() / "timings.csv";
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

  std::unique_ptr<SettingsModel> make() {
    fakes.settings.log = log;
    fakes.background.runner = [this](std::function<void()> work) { offMain.push_back(std::move(work)); };
    return std::make_unique<SettingsModel>(fakes.services());
  }
  void append(const std::string& status, CapturePath path = CapturePath::chrome) {
    TimingRow row;
    row.app = "Google Chrome";
    row.path = path;
    row.status = status;
    TimingRow::appendToTimingsFile(row, log);
  }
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
  const Case cases[] = {
      {"fallback:chrome-jsDisabled", ChromeReadinessState::ready, "Not working", SettingsPillTone::warning},
      {"ok", ChromeReadinessState::notSetUp, "Working", SettingsPillTone::good},
      {std::nullopt, ChromeReadinessState::notChecked, "Not checked", SettingsPillTone::neutral},
      {std::nullopt, ChromeReadinessState::notSetUp, "Not set up", SettingsPillTone::warning},
      {std::nullopt, ChromeReadinessState::ready, "Ready", SettingsPillTone::good},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(log);
    if (c.newestChromeStatus) append(*c.newestChromeStatus);
    saveChromeReadinessState(*prefs, c.readiness);
    auto model = make();
    model->refreshPermissions();
    EXPECT_EQ(model->chromePillText(), c.text) << c.text;
    EXPECT_EQ(model->chromePillTone(), c.tone) << c.text;
  }
}

TEST_F(SettingsModelTest, TheLogIsReadAgainOnlyWhenItsSizeOrDateChanged) {
  append("ok");
  auto model = make();
  model->refreshChromeState();
  ASSERT_EQ(model->chromeTileState(), ChromeTileState::working());

  // Same size and date, different words: an unchanged stamp means no read.
  const auto stamp = std::filesystem::last_write_time(log);
  std::string text;
  {
    std::ifstream in(log);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto at = text.rfind(",ok");
  text.replace(at, 3, ",no");
  { std::ofstream(log, std::ios::trunc) << text; }
  std::filesystem::last_write_time(log, stamp);
  model->refreshChromeState();
  EXPECT_EQ(model->chromeTileState(), ChromeTileState::working());

  append("fallback:chrome-notRunning");
  model->refreshChromeState();
  EXPECT_EQ(model->chromeTileState(), ChromeTileState::failing("notRunning"));

  std::filesystem::remove(log);
  model->refreshChromeState();
  EXPECT_EQ(model->chromeTileState(), ChromeTileState::reflectsCheckResult());
  EXPECT_FALSE(model->chromeLogStamp());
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
  screenGranted = true;
  scheduler.advance(Seconds(2));
  EXPECT_EQ(prefs->boolean(SettingsModel::kScreenRecordingRequestedKey), true);
  EXPECT_EQ(model->screenRecordingState(), SettingsModel::ScreenRecordingState::granted);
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
    prefs->remove(kChromeReadinessStateKey);
    checks = 0;
    checkResult = c.result;
    auto model = make();
    model->runChromeCheck();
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
  EXPECT_EQ(changes, 2);
}

TEST_F(SettingsModelTest, ChoicesAreStoredAsTheirRawTextsAndNothingElseIsWritten) {
  auto model = make();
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
  auto again = make();
  EXPECT_EQ(again->outputMode(), OutputMode::clipboard);
  EXPECT_EQ(again->captureRetention(), CaptureRetention::twentyFourHours);
  EXPECT_TRUE(again->showInDock());
}

}  // namespace
}  // namespace tarvo
