#include "ui/settings/SettingsModel.h"

#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "capture/ScreenshotCapture.h"
#include "core/TimingRow.h"
#include "platform/loginitem/LoginItem.h"
#include "platform/prefs/Preferences.h"
#include "support/MainExecutor.h"
#include "support/Scheduler.h"

namespace tarvo {
namespace {

std::optional<SettingsModel::LogStamp> stampOf(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  const auto modified = std::filesystem::last_write_time(file, error);
  if (error) return std::nullopt;
  return SettingsModel::LogStamp{size, modified};
}

std::optional<std::string> readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

template <class T>
bool assign(T& field, T value) {
  if (field == value) return false;
  field = std::move(value);
  return true;
}

}  // namespace

SettingsModel::SettingsModel(Environment environment, QObject* parent)
    : QObject(parent),
      env_(std::move(environment)),
      scheduler_(env_.scheduler ? *env_.scheduler : Scheduler::shared()),
      main_(env_.main ? *env_.main : MainExecutor::shared()),
      chromeReadiness_(loadChromeReadinessState()),
      readScreens_(ScreenshotCapture::imageReadingEnabled()),
      showInDock_(Preferences::standard().boolOr(kShowInDockKey, false)),
      launchAtLogin_(env_.loginItem && env_.loginItem->isEnabled()),
      captureRetention_(CaptureRetention::current()),
      outputMode_(isKeepOnly() ? OutputMode::keepOnly : OutputMode::clipboard) {
  if (!env_.timingsLog) env_.timingsLog = [] { return TimingRow::timingsFile(); };
  if (!env_.runOffMain)
    env_.runOffMain = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
}

SettingsModel::~SettingsModel() {
  stopPermissionsRefresh();
}

void SettingsModel::refreshPermissions() {
  bool moved = assign(accessibilityGranted_, env_.accessibilityTrusted ? env_.accessibilityTrusted() : false);
  moved |=
      assign(screenRecordingGranted_, env_.screenRecordingPreflight ? env_.screenRecordingPreflight() : true);
  // Written once: a write at every refresh would rewrite the preferences file every 2 s.
  PreferenceDomain& preferences = Preferences::standard();
  if (screenRecordingGranted_ && !preferences.boolOr(kScreenRecordingRequestedKey, false))
    preferences.set(kScreenRecordingRequestedKey, true);
  moved |= applyChromeState();
  if (moved) emit changed();
}

void SettingsModel::reloadChromeReadiness() {
  if (assign(chromeReadiness_, loadChromeReadinessState())) emit changed();
}

void SettingsModel::refreshChromeState() {
  if (applyChromeState()) emit changed();
}

// An unchanged log costs one attribute read: it is parsed only when its size or date moved.
bool SettingsModel::applyChromeState() {
  const std::filesystem::path file = env_.timingsLog();
  const std::optional<LogStamp> stamp = stampOf(file);
  if (stamp && chromeLogStamp_ == stamp) return false;
  chromeLogStamp_ = stamp;
  if (stamp) {
    if (auto text = readText(file)) {
      const auto rows = TimingRow::homeRows(*text, TimingRow::kNoLimit);
      return assign(chromeTileState_, ChromeTileState::fromRecentEntries(rows));
    }
  }
  return assign(chromeTileState_, ChromeTileState::reflectsCheckResult());
}

void SettingsModel::startPermissionsRefresh() {
  refreshPermissions();
  scheduleTick();
}

void SettingsModel::stopPermissionsRefresh() {
  if (refreshTimer_) refreshTimer_->cancel();
  refreshTimer_.reset();
}

void SettingsModel::scheduleTick() {
  if (refreshTimer_) refreshTimer_->cancel();
  std::weak_ptr<int> alive = alive_;
  refreshTimer_ = scheduler_.schedule(Seconds(kRefreshInterval), [alive, this] {
    if (!alive.lock()) return;
    scheduleTick();
    refreshPermissions();
  });
}

void SettingsModel::runChromeCheck() {
  if (chromeCheckInFlight_) return;
  chromeCheckInFlight_ = true;
  chromeCheckMessage_.reset();
  chromeCheckShowsOpenSystemSettings_ = false;
  emit changed();
  std::weak_ptr<int> alive = alive_;
  MainExecutor* main = &main_;
  // The executor outlives every model; the guard decides whether this one is still there.
  env_.runOffMain([check = env_.chromeCheck, alive, main, this] {
    const ChromeJSCheckResult result =
        check ? check() : ChromeJSCheckResult::unavailable("chrome returned no usable result");
    main->post([alive, this, outcome = chromeCheckOutcome(result)] {
      if (!alive.lock()) return;
      chromeCheckInFlight_ = false;
      if (outcome.readiness) {
        saveChromeReadinessState(*outcome.readiness);
        chromeReadiness_ = *outcome.readiness;
      }
      chromeCheckMessage_ = outcome.message;
      chromeCheckShowsOpenSystemSettings_ = outcome.showsOpenSystemSettings;
      emit changed();
    });
  });
}

void SettingsModel::setReadScreens(bool on) {
  Preferences::standard().set(kReadScreensAsImagesKey, on);
  readScreens_ = ScreenshotCapture::imageReadingEnabled();
  refreshPermissions();
  emit changed();
}

void SettingsModel::setLaunchAtLogin(bool on) {
  if (env_.loginItem) env_.loginItem->setEnabled(on);
  launchAtLogin_ = env_.loginItem && env_.loginItem->isEnabled();
  emit changed();  // also when nothing moved: a switch that was flipped must spring back
}

void SettingsModel::setShowInDock(bool on) {
  showInDock_ = on;
  Preferences::standard().set(kShowInDockKey, on);
  emit changed();
}

void SettingsModel::setOutputMode(OutputMode mode) {
  outputMode_ = mode;
  Preferences::standard().set(kOutputModeKey, std::string(rawValue(mode)));
  emit changed();
}

void SettingsModel::setCaptureRetention(CaptureRetention retention) {
  captureRetention_ = retention;
  CaptureRetention::setCurrent(retention);
  emit changed();
}

std::string SettingsModel::chromePillText() const {
  if (chromeTileState_.which() == ChromeTileState::Case::failing) return "Not working";
  return chromeTileState_.text(chromeReadiness_);
}

SettingsPillTone SettingsModel::chromePillTone() const {
  switch (chromeTileState_.which()) {
    case ChromeTileState::Case::failing:
      return SettingsPillTone::warning;
    case ChromeTileState::Case::working:
      return SettingsPillTone::good;
    case ChromeTileState::Case::reflectsCheckResult:
      break;
  }
  switch (chromeReadiness_) {
    case ChromeReadinessState::notChecked:
      return SettingsPillTone::neutral;
    case ChromeReadinessState::notSetUp:
      return SettingsPillTone::warning;
    case ChromeReadinessState::ready:
      return SettingsPillTone::good;
  }
  return SettingsPillTone::neutral;
}

SettingsModel::ScreenRecordingState SettingsModel::screenRecordingState() const {
  if (!readScreens_) return ScreenRecordingState::off;
  return screenRecordingGranted_ ? ScreenRecordingState::granted : ScreenRecordingState::missing;
}

}  // namespace tarvo
