#pragma once
// What the settings page shows and changes: the permission states (refreshed every 2 s while the
// page is on screen), Chrome's readiness and the check that tests it, launch at login, the page's
// own values (output mode, retention, the dock setting) and the figure of the last captures. Every
// change is written at once. GUI thread only; one changed() after each operation that changed
// something. The timings log is read only on a worker (a heavy user's is tens of megabytes): what
// it says lands later, with its own changed().
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "capture/ChromeCapture.h"
#include "capture/ClipboardOutput.h"
#include "core/ChromeReadinessState.h"
#include "history/CaptureRetention.h"
#include "support/Types.h"
#include "ui/shared/theme/SettingsPillTone.h"
#include "ui/state/ChromeTileState.h"
#include "ui/state/HubServices.h"

namespace tarvo {

class MainExecutor;
class Scheduler;
class TimerHandle;
namespace loginitem {
class LoginItem;
}

class SettingsModel final : public QObject {
  Q_OBJECT
 public:
  static constexpr double kRefreshInterval = 2.0;
  static constexpr std::string_view kShowInDockKey = "showInDock";
  static constexpr std::string_view kScreenRecordingRequestedKey = "screenRecordingRequested";

  enum class ScreenRecordingState { off, granted, missing };

  struct LogStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    bool operator==(const LogStamp&) const = default;
  };

  explicit SettingsModel(const HubServices& services, QObject* parent = nullptr);
  // Stops the refresh; a Chrome check or log read still running then finds no model and drops its
  // result.
  ~SettingsModel() override;

  bool chromeCheckInFlight() const { return chromeCheckInFlight_; }
  const std::optional<std::string>& chromeCheckMessage() const { return chromeCheckMessage_; }
  ChromeReadinessState chromeReadiness() const { return chromeReadiness_; }
  bool chromeCheckShowsOpenSystemSettings() const { return chromeCheckShowsOpenSystemSettings_; }
  const ChromeTileState& chromeTileState() const { return chromeTileState_; }
  bool accessibilityGranted() const { return accessibilityGranted_; }
  bool screenRecordingGranted() const { return screenRecordingGranted_; }
  bool readScreens() const { return readScreens_; }
  bool showInDock() const { return showInDock_; }
  bool launchAtLogin() const { return launchAtLogin_; }
  CaptureRetention captureRetention() const { return captureRetention_; }
  OutputMode outputMode() const { return outputMode_; }
  const std::optional<LogStamp>& chromeLogStamp() const { return chromeLogStamp_; }
  // The 90th-percentile time of the last 30 captures; none until loadP90 lands or without captures.
  const std::optional<std::int64_t>& p90() const { return p90_; }
  bool isRefreshing() const { return static_cast<bool>(refreshTimer_); }

  // The Chrome tile follows the log when its read lands; a read a later one overtook is dropped.
  void refreshPermissions();
  void refreshChromeState();
  void loadP90();
  // Reads the saved readiness again: a Chrome card's own check may have stored a new one.
  void reloadChromeReadiness();
  // Refreshes now and every kRefreshInterval until stopPermissionsRefresh.
  void startPermissionsRefresh();
  void stopPermissionsRefresh();
  // One check at a time: a call while one runs does nothing.
  void runChromeCheck();

  void setReadScreens(bool on);
  // Ends on what the login item reports afterwards, so a failed change springs back.
  void setLaunchAtLogin(bool on);
  void setShowInDock(bool on);
  void setOutputMode(OutputMode mode);
  // Stores the period; nothing is pruned now.
  void setCaptureRetention(CaptureRetention retention);

  std::string chromePillText() const;
  SettingsPillTone chromePillTone() const;
  ScreenRecordingState screenRecordingState() const;

 signals:
  void changed();

 private:
  void scheduleTick();
  bool applyChromeState();

  HubServices services_;
  Scheduler& scheduler_;
  MainExecutor& main_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::shared_ptr<TimerHandle> refreshTimer_;

  bool chromeCheckInFlight_ = false;
  std::optional<std::string> chromeCheckMessage_;
  ChromeReadinessState chromeReadiness_;
  bool chromeCheckShowsOpenSystemSettings_ = false;
  ChromeTileState chromeTileState_ = ChromeTileState::reflectsCheckResult();
  bool accessibilityGranted_ = false;
  bool screenRecordingGranted_ = false;
  bool readScreens_;
  bool showInDock_;
  bool launchAtLogin_;
  CaptureRetention captureRetention_;
  OutputMode outputMode_;
  std::optional<LogStamp> chromeLogStamp_;
  std::uint64_t chromeLogReads_ = 0;  // the latest read's number: only its result applies
  std::optional<std::int64_t> p90_;
  std::uint64_t p90Reads_ = 0;
};

}  // namespace tarvo
