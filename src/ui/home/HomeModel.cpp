/*
 * Collects what the home page shows and tells it in one changed() signal which fields moved.
 * Setters and refreshes open a Batch, publish() compares and stores each value, and closing the
 * outermost Batch emits. Rows take a slower path: loadHistory() builds a HomeHistory on a worker,
 * and once that lands on the GUI thread, reloadRows() keeps it current at ticks and file events.
 * Ticks, debounced reloads and landing loads reach the model through a weak hold on self_, so they
 * find nothing once the destructor has dropped it.
 */
#include "ui/home/HomeModel.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "history/StoreWatcher.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/prefs/Preferences.h"
#include "support/Clock.h"
#include "support/MainExecutor.h"
#include "support/Scheduler.h"
#include "ui/home/AccountMirror.h"
#include "ui/home/HomeHistory.h"
#include "ui/home/HomeRowIndex.h"

namespace tarvo {
namespace {

constexpr std::string_view kNoScreenRecordingStatus = "error:noscreenrecording";

}  // namespace

// Nests through batchDepth_: start() holds one while refresh(), reloadRows() and updateOffers()
// open their own, so the depth goes 1, 2, 3, 4 and back, and the page hears one signal at 0.
// Otherwise a slot could run between two related fields and see them disagree.
struct HomeModel::Batch {
  explicit Batch(HomeModel& model) : model(model) { ++model.batchDepth_; }
  ~Batch() {
    if (--model.batchDepth_ == 0) model.flush();
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  HomeModel& model;
};

HomeModel::HomeModel(std::unique_ptr<UsageTilesModel> usage, bool refreshesItself,
                     const HubServices& services)
    : services_(services),
      usage_(std::move(usage)),
      refreshesItself_(refreshesItself),
      copied_(services.scheduler, [this] {
        Batch batch(*this);
        changed_.insert(Field::copiedID);
      }) {
  HomeSources& home = services_.home;
  BackgroundWork& background = services_.background;
  auto runOffMain = [&background](std::function<void()> work) { background.run(std::move(work)); };
  if (!usage_)
    usage_ = std::make_unique<UsageTilesModel>(home.timingsLog(), UsageTilesModel::defaultLoad(),
                                               services_.main, runOffMain);
  firstRunGuideDismissed_ = prefs().boolOr("homeFirstRunGuideDismissed", false);
  account_ = std::make_unique<AccountMirror>(
      [&home] { return home.sessionLoad(); },
      [this] { return prefs().boolOr("signedOutNoticePending", false); }, services_.main, runOffMain);
  logFile_ = home.timingsLog();
  capturesFolder_ = home.capturesFolder();
  // Callbacks hold this pointer weakly, not the model itself. A successful lock() means the model
  // is still there because the callbacks and the destructor run on the same thread.
  self_ = std::make_shared<HomeModel*>(this);
}

HomeModel::~HomeModel() {
  // Dropped before anything else: work already handed to a worker can't be recalled, and from here
  // on its lock() fails.
  self_.reset();
  for (auto* timer : {&refreshTimer_, &storeRefresh_})
    if (*timer) (*timer)->cancel();
  storeWatcher_.reset();
  // A heavy user's rows take a while to free: the worker does it, not the GUI thread.
  if (history_) services_.background.run([history = std::move(history_)] {});
}

PreferenceDomain& HomeModel::prefs() const {
  return services_.preferences;
}

// The reference points into history_, or at a shared empty list before the first load. A landing
// load swaps history_, so take it again after a change rather than keep it.
const HomeTimingRows& HomeModel::pressRows() const {
  static const HomeTimingRows none;
  return history_ ? history_->rows().rows() : none;
}

std::uint64_t HomeModel::lastLogBytesRead() const {
  return lastLogBytesRead_;
}

// Needs an open Batch around it: the field is just marked here, and without one the mark would
// wait in changed_ until some later Batch closes.
template <class T>
void HomeModel::publish(Field field, T& slot, T value) {
  if (slot == value) return;
  slot = std::move(value);
  changed_.insert(field);
}

void HomeModel::flush() {
  if (changed_.empty()) return;
  // Emptied before the emit, because a slot may call a setter: the depth is 0 here, so that
  // setter's Batch flushes on its own and would otherwise repeat these fields.
  std::set<Field> fields = std::exchange(changed_, {});
  emit changed(fields);
}

void HomeModel::setPresentedCard(std::optional<PermissionCard> card) {
  Batch batch(*this);
  publish(Field::presentedCard, presentedCard_, card);
}

void HomeModel::setFirstRunGuideDismissed(bool dismissed) {
  Batch batch(*this);
  publish(Field::firstRunGuideDismissed, firstRunGuideDismissed_, dismissed);
}

void HomeModel::setSelectedID(std::optional<std::string> id) {
  Batch batch(*this);
  publish(Field::selectedID, selectedID_, std::move(id));
}

void HomeModel::setShowingClearAllConfirm(bool showing) {
  Batch batch(*this);
  publish(Field::showingClearAllConfirm, showingClearAllConfirm_, showing);
}

void HomeModel::start() {
  if (!refreshesItself_) return;
  Batch batch(*this);
  running_ = true;
  usage_->clearLoadedStamp();
  refresh();
  services_.background.run([&home = services_.home] { home.launchRefresh(); });
  if (refreshTimer_) refreshTimer_->cancel();
  scheduleTick();
  ensureWatcher();
  if (storeWatcher_) storeWatcher_->start();
}

// Each timer fires once and arms the next. The re-arming comes before refresh() so that a stop()
// called from a changed() slot cancels the coming tick; the other way round, the tick would be
// armed after the stop.
void HomeModel::scheduleTick() {
  refreshTimer_ = services_.scheduler.schedule(Seconds(kPollInterval), [weak = std::weak_ptr(self_)] {
    auto self = weak.lock();
    if (!self) return;
    HomeModel& model = **self;
    model.scheduleTick();
    model.refresh();
  });
}

void HomeModel::ensureWatcher() {
  if (storeWatcher_) return;
  storeWatcher_ = std::make_unique<StoreWatcher>(
      services_.fileEvents,
      [&home = services_.home] {
        return std::vector<std::filesystem::path>{home.timingsLog(), home.capturesFolder()};
      },
      [weak = std::weak_ptr(self_)] {
        if (auto self = weak.lock()) (*self)->storeDidChange();
      });
}

// Leaves a pending store reload armed. When it fires it clears storeRefreshPending_ and then finds
// the watcher stopped; cancelling it here would leave the flag set, and storeDidChange() would
// ignore the events that follow the next start.
void HomeModel::stop() {
  running_ = false;
  if (refreshTimer_) refreshTimer_->cancel();
  if (storeWatcher_) storeWatcher_->stop();
}

void HomeModel::refresh() {
  Batch batch(*this);
  publish(Field::accessibilityGranted, accessibilityGranted_, services_.permissions.accessibilityTrusted());
  publish(Field::chromeReadiness, chromeReadiness_, loadChromeReadinessState(prefs()));
  account_->refresh([weak = std::weak_ptr(self_)] {
    auto self = weak.lock();
    if (!self) return;
    HomeModel& model = **self;
    Batch batch(model);
    model.publish(Field::accountState, model.accountState_, model.account_->state);
  });
  usage_->refreshIfNeeded(services_.clock.now());
  publish(Field::hotkeyDescription, hotkeyDescription_, services_.home.captureShortcut().value_or("Not set"));
  publish(Field::savingEnabled, savingEnabled_, CaptureRetention::current(prefs()) != CaptureRetention::off);
  if (auto notice = services_.home.pruneNotice())
    publish(Field::pruneNotice, pruneNotice_,
            std::optional(retentionSweepMessage(notice->count, notice->retention)));
  if (storeWatcher_) storeWatcher_->refreshIfNeeded();
  reloadRows();
}

// Paths and zone are copied, as the worker must not touch the model; the executors are taken as
// pointers, so they have to outlive the work. historyLoading_ keeps one load in flight, and an
// existing history_ stays on show until the new one lands.
void HomeModel::loadHistory() {
  if (historyLoading_) return;
  historyLoading_ = true;
  services_.background.run([weak = std::weak_ptr(self_), log = logFile_, captures = capturesFolder_,
                            zone = services_.home.timeZoneId(), main = &services_.main,
                            background = &services_.background] {
    auto history = std::make_shared<HomeHistory>(log, captures, zone);
    history->reload(zone);
    main->post([weak, background, history = std::move(history)]() mutable {
      auto self = weak.lock();
      // A heavy user's rows take a while to free: a worker does it, not the GUI thread, also when
      // the page went while they were read.
      if (!self) {
        background->run([stale = std::move(history)] {});
        return;
      }
      HomeModel& model = **self;
      // Cleared before the check below, since the repeated loadHistory() would return at once with
      // the flag still set.
      model.historyLoading_ = false;
      // The log was replaced, or grew by a lot, again while it was read: read it again.
      if (history->reload(model.services_.home.timeZoneId()).replaced) {
        background->run([stale = std::move(history)] {});
        model.loadHistory();
        return;
      }
      if (model.history_) background->run([old = std::move(model.history_)] {});
      model.history_ = std::move(history);
      // Publishes everything once.
      model.changed_.insert(Field::pressRows);
      // The reload above already took in the changes, so the one in reloadRows() may report none;
      // clearing the flag makes it derive the entries and tile from the new rows regardless. Its
      // Batch also emits the pressRows mark set here.
      model.derivedOnce_ = false;
      model.reloadRows();
    });
  });
}

void HomeModel::reloadRows() {
  Batch batch(*this);
  if (!history_) {
    loadHistory();
    return;
  }
  const HomeHistory::Changes changes = history_->reload(services_.home.timeZoneId());
  lastLogBytesRead_ = changes.logBytesRead;
  // A replaced log, or one grown by a lot, is read whole as the first load read it; its rows show
  // when that lands.
  if (changes.replaced) loadHistory();
  const auto& captures = history_->captures();
  const HomeRowIndex& rows = history_->rows();
  publish(Field::savedCount, savedCount_, static_cast<std::int64_t>(captures.size()));
  if (changes.rows) changed_.insert(Field::pressRows);
  if (changes.rows || changes.captures || changes.zone || !derivedOnce_) {
    derivedOnce_ = true;
    publish(Field::chromeTileState, chromeTileState_, rows.chromeTile());
    publish(Field::entries, entries_, rows.entries(captures, kEntryLimit));
    publish(Field::unreadableAnnouncers, unreadableAnnouncers_, rows.unreadableIDs());
  }
  // Runs after the tile state is published, which it reads, and on quiet ticks too, since a
  // permission can change without the log changing.
  updateOffers();

  // A selection still among the entries stays. One that dropped out, as the oldest of 20 does when
  // a row is added, moves to the newest, or to none when there are no entries.
  if (selectedID_) {
    for (const ActivityRow& row : entries_)
      if (row.id == *selectedID_) return;
  }
  publish(Field::selectedID, selectedID_,
          entries_.empty() ? std::optional<std::string>() : std::optional(entries_.front().id));
}

void HomeModel::updateOffers() {
  Batch batch(*this);
  PreferenceDomain& preferences = prefs();
  const bool granted = services_.permissions.screenRecordingGranted();
  // Written once: a write at every reload would rewrite the preferences file every 2 s.
  if (granted && !preferences.boolOr("screenRecordingRequested", false))
    preferences.set("screenRecordingRequested", true);
  // The history_ test covers a direct call before the first load; reloadRows() doesn't get here
  // without a history.
  const bool rowShown = services_.home.imageReadingEnabled() && !granted && history_ &&
                        history_->rows().hasStatus(kNoScreenRecordingStatus);
  publish(Field::screenRecordingRowShown, screenRecordingRowShown_, rowShown);
  publish(Field::screenRecordingOfferPending, screenRecordingOfferPending_,
          rowShown && !preferences.boolOr("screenRecordingCardSeen", false));
  const bool chromeRefused =
      chromeTileState_.which() == ChromeTileState::Case::failing &&
      (chromeTileState_.reason() == "jsDisabled" || chromeTileState_.reason() == "automationRefused");
  publish(Field::chromeOfferPending, chromeOfferPending_,
          chromeRefused && !preferences.boolOr("chromeCardAnswered", false));
}

// The first event of a burst sets the timer and later ones don't push it back, so a log written to
// without pause is still reloaded. With events at 0, 0.05 and 0.09 s, one reload runs at 0.1 s.
void HomeModel::storeDidChange() {
  if (storeRefreshPending_) return;
  storeRefreshPending_ = true;
  storeRefresh_ = services_.scheduler.schedule(Seconds(kStoreDebounce), [weak = std::weak_ptr(self_)] {
    auto self = weak.lock();
    if (!self) return;
    HomeModel& model = **self;
    model.storeRefreshPending_ = false;
    if (!model.storeWatcher_ || !model.storeWatcher_->running()) return;
    ++model.eventRefreshCount_;
    model.reloadRows();
  });
}

// The mark follows a successful write; on failure an earlier row's mark is left to run out by
// itself.
bool HomeModel::copyToPasteboard(const SavedCapture& capture, pasteboard::Pasteboard& pasteboard) {
  pasteboard.clearContents();
  if (!pasteboard.setString(capture.body, pasteboard::kPlainText)) return false;
  copied_.mark(capture.id);
  return true;
}

HomeReadiness HomeModel::readiness() const {
  return HomeReadiness::derive(accountState_, accessibilityGranted_, chromeTileState_);
}

bool HomeModel::showsFirstRunGuide() const {
  return history_ && history_->rows().deliveredCount() < 3 && !firstRunGuideDismissed_;
}

std::optional<RelayCause> HomeModel::lastPressCause() const {
  return services_.home.lastPressCause();
}

std::optional<std::string> HomeModel::captureShortcut() const {
  return services_.home.captureShortcut();
}

std::optional<std::string> HomeModel::pasteShortcut() const {
  return services_.home.pasteShortcut();
}

// The mcp test has to come first: "fallback:chrome-x;source=mcp:y" would pass the prefix check
// below. The other forms are compared whole, so a suffix already rules those out.
bool HomeModel::isDeliveredCapture(std::string_view status) {
  if (status.find(";source=mcp:") != std::string_view::npos) return false;
  return status == "ok" || status == "ok-fallbackheader" || status == "ok-truncatedheader" ||
         status == "fallback" || status.starts_with("fallback:chrome-");
}

std::string HomeModel::retentionSweepMessage(std::int64_t count, CaptureRetention retention) {
  std::string tail;
  switch (retention) {
    case CaptureRetention::off:
      tail = " captures. Change this in Settings ▸ General.";
      break;
    case CaptureRetention::twentyFourHours:
      tail = " captures older than 24 hours. Change this in Settings ▸ General.";
      break;
    case CaptureRetention::sevenDays:
      tail = " captures older than 7 days. Change this in Settings ▸ General.";
      break;
  }
  return "Deleted " + std::to_string(count) + tail;
}

// Statuses are compared whole, so one with anything added gets no sentence.
std::optional<std::string> HomeModel::pasteLastMessage(std::string_view status, std::string_view appName) {
  if (status == "paste") return "Pasted last capture into " + std::string(appName);
  if (status == "paste:nocapture") return "No capture to paste yet";
  if (status == "paste:noaccess") return "Tarvo isn't allowed to send keystrokes yet";
  if (status == "paste:pasteboardfailed") return "Couldn't paste — try again";
  return std::nullopt;
}

}  // namespace tarvo
