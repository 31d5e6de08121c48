/*
 * Holds the state behind the settings page and writes the user's changes to where they are kept.
 * Saved values are read in the constructor, and permissions are polled by a timer that arms itself
 * again at each tick. Log reads and the Chrome check go to a background worker, whose results come
 * back to the GUI thread. Changes are announced through changed(), which carries no detail, so a
 * listener reads the values it needs. Two counters number the log reads to keep an older answer
 * from replacing a newer one.
 */
#include "ui/settings/SettingsModel.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "capture/ScreenshotCapture.h"
#include "history/NewestTimingRow.h"
#include "platform/loginitem/LoginItem.h"
#include "platform/prefs/Preferences.h"
#include "support/MainExecutor.h"
#include "support/Scheduler.h"

namespace tarvo {
namespace {

// None when the size or the date cannot be read, as with a missing log. The error_code overloads
// report that without throwing.
std::optional<SettingsModel::LogStamp> stampOf(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  const auto modified = std::filesystem::last_write_time(file, error);
  if (error) return std::nullopt;
  return SettingsModel::LogStamp{size, modified};
}

// Tells whether the field really moved, so that callers can stay silent when it did not.
template <class T>
bool assign(T& field, T value) {
  if (field == value) return false;
  field = std::move(value);
  return true;
}

}  // namespace

// The permission fields are not read here: they stay false until the first refreshPermissions().
SettingsModel::SettingsModel(const HubServices& services, QObject* parent)
    : QObject(parent),
      services_(services),
      scheduler_(services.scheduler),
      main_(services.main),
      chromeReadiness_(loadChromeReadinessState(services.preferences)),
      readScreens_(ScreenshotCapture::imageReadingEnabled(services.preferences)),
      showInDock_(services.preferences.boolOr(kShowInDockKey, false)),
      launchAtLogin_(services.loginItem.isEnabled()),
      captureRetention_(CaptureRetention::current(services.preferences)),
      outputMode_(isKeepOnly(services.preferences) ? OutputMode::keepOnly : OutputMode::clipboard) {}

SettingsModel::~SettingsModel() {
  stopPermissionsRefresh();
}

void SettingsModel::refreshPermissions() {
  bool moved = assign(accessibilityGranted_, services_.permissions.accessibilityTrusted());
  // |= evaluates its right side even when `moved` is already true; with || a first change would
  // skip the reads after it.
  moved |= assign(screenRecordingGranted_, services_.permissions.screenRecordingGranted());
  // Written once: a write at every refresh would rewrite the preferences file every 2 s.
  PreferenceDomain& preferences = services_.preferences;
  if (screenRecordingGranted_ && !preferences.boolOr(kScreenRecordingRequestedKey, false))
    preferences.set(kScreenRecordingRequestedKey, true);
  moved |= applyChromeState();
  if (moved) emit changed();
}

void SettingsModel::reloadChromeReadiness() {
  if (assign(chromeReadiness_, loadChromeReadinessState(services_.preferences))) emit changed();
}

void SettingsModel::refreshChromeState() {
  if (applyChromeState()) emit changed();
}

// An unchanged log costs one attribute read on the GUI thread; when its size or date moved, a worker
// reads it from the end to the newest row that decides the tile.
bool SettingsModel::applyChromeState() {
  const std::filesystem::path file = services_.settings.timingsLog();
  const std::optional<LogStamp> stamp = stampOf(file);
  if (stamp && chromeLogStamp_ == stamp) return false;
  // Kept before the read is done, so later ticks that find the same stamp do not start another
  // read while the worker is busy.
  chromeLogStamp_ = stamp;
  // Counted for a missing log too: a read still under way becomes outdated and cannot bring back a
  // row from a log that is gone.
  const std::uint64_t read = ++chromeLogReads_;
  if (!stamp) return assign(chromeTileState_, ChromeTileState::reflectsCheckResult());
  offMain(
      services_.background, main_, alive_,
      [file] {
        std::optional<ChromeTileState> tile;
        // A row that decides nothing leaves `tile` empty and the search goes on. If no row
        // decides, the tile falls back to the result of the check.
        NewestTimingRow::find(file, [&tile](const HomeTimingRow& row) {
          tile = ChromeTileState::decidedBy(row);
          return tile.has_value();
        });
        return tile.value_or(ChromeTileState::reflectsCheckResult());
      },
      [this, read](ChromeTileState tile) {
        // If the log moves twice in quick succession, reads 5 and 6 may both be running. The
        // counter then stands at 6, so read 5 is dropped whether it lands first or last.
        if (read == chromeLogReads_ && assign(chromeTileState_, std::move(tile))) emit changed();
      });
  // Nothing has moved yet; the result signals for itself when it lands.
  return false;
}

// Read from the log's end, on a worker.
void SettingsModel::loadP90() {
  const std::uint64_t read = ++p90Reads_;
  offMain(
      services_.background, main_, alive_, [&settings = services_.settings] { return settings.p90(); },
      [this, read](std::optional<std::int64_t> figure) {
        // An empty figure is assigned as well, so a number shown earlier goes away when there is
        // none any more.
        if (read == p90Reads_ && assign(p90_, figure)) emit changed();
      });
}

// Refreshes at once, so the values do not wait 2 s for the first tick. A second call replaces the
// running timer and does not add one.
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
  // The callback holds a plain `this`, which may be gone when it runs; the weak token expires with
  // the model and tells it so.
  std::weak_ptr<int> alive = alive_;
  refreshTimer_ = scheduler_.schedule(Seconds(kRefreshInterval), [alive, this] {
    if (!alive.lock()) return;
    // Arms the next tick before refreshing, because a listener of changed() may call
    // stopPermissionsRefresh(). That call then cancels the new timer; in the other order the
    // polling would start again after being stopped.
    scheduleTick();
    refreshPermissions();
  });
}

void SettingsModel::runChromeCheck() {
  if (chromeCheckInFlight_) return;
  // Set before the first changed(), together with clearing the last message, so listeners see a
  // running check without an old result.
  chromeCheckInFlight_ = true;
  chromeCheckMessage_.reset();
  chromeCheckShowsOpenSystemSettings_ = false;
  emit changed();
  offMain(
      services_.background, main_, alive_,
      [&permissions = services_.permissions] { return chromeCheckOutcome(permissions.checkChrome()); },
      [this](ChromeCheckOutcome outcome) {
        chromeCheckInFlight_ = false;
        // An outcome without a readiness leaves the saved one as it was; its message is shown all
        // the same.
        if (outcome.readiness) {
          saveChromeReadinessState(services_.preferences, *outcome.readiness);
          chromeReadiness_ = *outcome.readiness;
        }
        chromeCheckMessage_ = outcome.message;
        chromeCheckShowsOpenSystemSettings_ = outcome.showsOpenSystemSettings;
        emit changed();
      });
}

void SettingsModel::setReadScreens(bool on) {
  services_.preferences.set(kReadScreensAsImagesKey, on);
  // Read back through the function the constructor uses, so the value shown here and the one after
  // a restart follow the same rule.
  readScreens_ = ScreenshotCapture::imageReadingEnabled(services_.preferences);
  refreshPermissions();
  emit changed();
}

void SettingsModel::setLaunchAtLogin(bool on) {
  services_.loginItem.setEnabled(on);
  launchAtLogin_ = services_.loginItem.isEnabled();
  emit changed();  // also when nothing moved: a switch that was flipped must spring back
}

void SettingsModel::setShowInDock(bool on) {
  showInDock_ = on;
  services_.preferences.set(kShowInDockKey, on);
  emit changed();
}

void SettingsModel::setOutputMode(OutputMode mode) {
  outputMode_ = mode;
  services_.preferences.set(kOutputModeKey, std::string(rawValue(mode)));
  emit changed();
}

void SettingsModel::setCaptureRetention(CaptureRetention retention) {
  captureRetention_ = retention;
  CaptureRetention::setCurrent(services_.preferences, retention);
  emit changed();
}

std::string SettingsModel::chromePillText() const {
  // A failing tile gets this short text whatever the readiness; the other cases take the tile's
  // own text.
  if (chromeTileState_.which() == ChromeTileState::Case::failing) return "Not working";
  return chromeTileState_.text(chromeReadiness_);
}

SettingsPillTone SettingsModel::chromePillTone() const {
  // What the log says comes before the check: a failing tile gives a warning even when the
  // readiness is `ready`. The readiness counts when the tile reflects the check result.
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
  // Reached by a value outside the listed cases. Neither switch has a default, so a compiler can
  // warn when an enumerator is added.
  return SettingsPillTone::neutral;
}

SettingsModel::ScreenRecordingState SettingsModel::screenRecordingState() const {
  // Comes first, so a permission that is still granted reads as off while screen reading is off.
  if (!readScreens_) return ScreenRecordingState::off;
  return screenRecordingGranted_ ? ScreenRecordingState::granted : ScreenRecordingState::missing;
}

}  // namespace tarvo
