#pragma once
// The model behind the Hub's home page: the application's state as the page shows it (trust,
// Chrome, account, press rows, recent activity, offers, usage) kept current while the page is
// shown, by a 2-second refresh and a reload 0.1 s after the timings log or the captures folder
// changes; and the page's own state (selected and just-copied row, the card shown as a sheet,
// the clear-all confirmation). GUI thread only.
//
// The first reload reads the history on a worker: the page shows its frame at once and the rows,
// entries and saved count fill in when that load lands. Later reloads do work for what changed,
// not for the history: the timings log is read on from where the last read ended while it only
// grows by a little (a shrunk or replaced log, or one grown by more than a tick reads, is read whole
// on a worker, as the first load, and a read the log was so changed again during is dropped), and
// the derived values are kept up to date row by row.
// The account is read off the GUI thread too, through an AccountMirror of its own.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "core/ChromeReadinessState.h"
#include "core/RelayCause.h"
#include "core/SessionStores.h"
#include "core/TimingRow.h"
#include "history/ActivityFeed.h"
#include "history/CaptureRetention.h"
#include "history/CaptureStore.h"
#include "ui/home/HomePageState.h"
#include "ui/home/HomeReadiness.h"
#include "ui/home/RecentActivityState.h"
#include "ui/home/UsageTilesModel.h"
#include "ui/state/AccountState.h"
#include "ui/state/ChromeTileState.h"
#include "ui/state/CopiedMark.h"
#include "ui/state/HubServices.h"
#include "ui/state/PermissionCard.h"

namespace tarvo {

class PreferenceDomain;
class StoreWatcher;
class TimerHandle;
class AccountMirror;
class HomeHistory;
namespace pasteboard {
class Pasteboard;
}

// Every row of the timings log, newest first.
using HomeTimingRows = std::deque<HomeTimingRow>;

class HomeModel final : public QObject, public HomePageFacts, public RecentActivityFacts {
  Q_OBJECT
 public:
  enum class Field {
    accessibilityGranted,
    screenRecordingRowShown,
    screenRecordingOfferPending,
    chromeOfferPending,
    presentedCard,
    chromeReadiness,
    chromeTileState,
    accountState,
    pressRows,
    firstRunGuideDismissed,
    hotkeyDescription,
    entries,
    unreadableAnnouncers,
    savedCount,
    selectedID,
    copiedID,
    showingClearAllConfirm,
    savingEnabled,
    pruneNotice,
  };

  static constexpr std::size_t kEntryLimit = 20;
  static constexpr double kPollInterval = 2.0;
  static constexpr double kStoreDebounce = 0.1;
  static constexpr double kCopiedFor = CopiedMark::kSeconds;

  // `usage` none: a new model on the timings log.
  HomeModel(std::unique_ptr<UsageTilesModel> usage, bool refreshesItself, const HubServices& services);
  // Cancels its timers and releases its watcher; pending work, and loads still running on
  // workers, then do nothing.
  ~HomeModel() override;

  // Published fields.
  bool accessibilityGranted() const { return accessibilityGranted_; }
  bool screenRecordingRowShown() const override { return screenRecordingRowShown_; }
  bool screenRecordingOfferPending() const override { return screenRecordingOfferPending_; }
  bool chromeOfferPending() const override { return chromeOfferPending_; }
  const std::optional<PermissionCard>& presentedCard() const { return presentedCard_; }
  ChromeReadinessState chromeReadiness() const override { return chromeReadiness_; }
  const ChromeTileState& chromeTileState() const override { return chromeTileState_; }
  const std::optional<AccountState>& accountState() const override { return accountState_; }
  // Empty until the first history load landed.
  const HomeTimingRows& pressRows() const override;
  bool firstRunGuideDismissed() const { return firstRunGuideDismissed_; }
  const std::string& hotkeyDescription() const override { return hotkeyDescription_; }
  const std::vector<ActivityRow>& entries() const override { return entries_; }
  const std::set<std::string>& unreadableAnnouncers() const override { return unreadableAnnouncers_; }
  std::int64_t savedCount() const override { return savedCount_; }
  const std::optional<std::string>& selectedID() const { return selectedID_; }
  const std::optional<std::string>& copiedID() const override { return copied_.marked(); }
  bool showingClearAllConfirm() const { return showingClearAllConfirm_; }
  bool savingEnabled() const override { return savingEnabled_; }
  const std::optional<std::string>& pruneNotice() const override { return pruneNotice_; }
  UsageTilesModel& usage() { return *usage_; }

  // What the page and the list write.
  void setPresentedCard(std::optional<PermissionCard> card);
  void setFirstRunGuideDismissed(bool dismissed);
  void setSelectedID(std::optional<std::string> id);
  void setShowingClearAllConfirm(bool showing);

  // Page shown / Hub shown again: refresh now, then every 2 s, and watch the store. Nothing
  // unless the model refreshes itself. A second start just replaces the timer.
  void start();
  // Page gone / Hub closing: no more ticks or store reloads until the next start.
  void stop();
  // The full refresh: trust, Chrome check, account (when its read lands), usage, shortcut,
  // saving, prune notice, rows.
  void refresh();
  // Only the timings log and the captures folder, then offers and selection. Before the history
  // was first loaded this starts that load (once) and publishes nothing.
  void reloadRows();
  void updateOffers();
  // The watcher's change handler: one reload per 0.1 s burst while the watcher runs.
  void storeDidChange();

  // Puts the capture's body on the pasteboard as plain text; marks its row copied for 1 s.
  bool copyToPasteboard(const SavedCapture& capture, pasteboard::Pasteboard& pasteboard);

  HomeReadiness readiness() const override;
  // False until the history landed: only then is it known whether the person pressed before.
  bool showsFirstRunGuide() const override;
  // The first history load landed.
  bool historyLoaded() const override { return history_ != nullptr; }
  // The capture pipeline's last framing failure (atomic; none at launch and after a framed press).
  std::optional<RelayCause> lastPressCause() const override;
  // The stored shortcuts' display texts, read at each call.
  std::optional<std::string> captureShortcut() const override;
  std::optional<std::string> pasteShortcut() const override;
  const HubServices& services() const { return services_; }

  // Diagnostics and tests.
  bool refreshesItself() const { return refreshesItself_; }
  bool isRunning() const { return running_; }
  std::int64_t eventRefreshCount() const { return eventRefreshCount_; }
  bool storeRefreshPending() const { return storeRefreshPending_; }
  StoreWatcher* storeWatcher() const { return storeWatcher_.get(); }
  // Bytes of the timings log read by the last reload (0 when nothing changed).
  std::uint64_t lastLogBytesRead() const;

  // The number of delivered hotkey captures among `rows` (the first-run guide shows below 3).
  static bool isDeliveredCapture(std::string_view status);
  template <class Rows>
  static std::int64_t deliveredCount(const Rows& rows) {
    std::int64_t n = 0;
    for (const HomeTimingRow& row : rows) n += isDeliveredCapture(row.status);
    return n;
  }
  // "Deleted <n> captures[ older than …]. Change this in Settings ▸ General."
  static std::string retentionSweepMessage(std::int64_t count, CaptureRetention retention);
  // The paste-last rows' sentences; none for any other status.
  static std::optional<std::string> pasteLastMessage(std::string_view status, std::string_view appName);

 signals:
  // Once after each operation that changed published fields, with the fields it changed.
  void changed(const std::set<tarvo::HomeModel::Field>& fields);

 private:
  struct Batch;
  template <class T>
  void publish(Field field, T& slot, T value);
  void flush();
  void scheduleTick();
  void ensureWatcher();
  void loadHistory();
  PreferenceDomain& prefs() const;

  HubServices services_;
  std::unique_ptr<UsageTilesModel> usage_;
  bool refreshesItself_;

  bool accessibilityGranted_ = false;
  bool screenRecordingRowShown_ = false;
  bool screenRecordingOfferPending_ = false;
  bool chromeOfferPending_ = false;
  std::optional<PermissionCard> presentedCard_;
  ChromeReadinessState chromeReadiness_ = ChromeReadinessState::notChecked;
  ChromeTileState chromeTileState_ = ChromeTileState::reflectsCheckResult();
  std::optional<AccountState> accountState_;
  bool firstRunGuideDismissed_ = false;
  std::string hotkeyDescription_ = "Not set";
  std::vector<ActivityRow> entries_;
  std::set<std::string> unreadableAnnouncers_;
  std::int64_t savedCount_ = 0;
  std::optional<std::string> selectedID_;
  bool showingClearAllConfirm_ = false;
  bool savingEnabled_ = true;
  std::optional<std::string> pruneNotice_;

  bool running_ = false;
  bool storeRefreshPending_ = false;
  std::int64_t eventRefreshCount_ = 0;
  std::shared_ptr<TimerHandle> refreshTimer_;
  std::shared_ptr<TimerHandle> storeRefresh_;
  CopiedMark copied_;
  std::unique_ptr<StoreWatcher> storeWatcher_;
  std::unique_ptr<AccountMirror> account_;
  std::filesystem::path logFile_;
  std::filesystem::path capturesFolder_;
  std::shared_ptr<HomeHistory> history_;  // none until the first load landed
  bool historyLoading_ = false;
  std::uint64_t lastLogBytesRead_ = 0;
  bool derivedOnce_ = false;
  std::set<Field> changed_;
  int batchDepth_ = 0;
  std::shared_ptr<HomeModel*> self_;  // timers and off-thread work hold this weakly
};

}  // namespace tarvo
