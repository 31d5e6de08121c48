/*
 * Drives a HomeModel through its public calls against a test home and fake services, and checks
 * the fields it publishes and the signals it sends. Nothing runs by itself: the scheduler moves
 * when advance() is called, work for the GUI thread waits in executor_ until land(), and
 * background work runs at once or, with holdOffMain_ set, waits for runOffMain(). Usage loads have
 * a queue of their own. A test that wants the history on the page therefore starts the model and
 * lands it before looking.
 */
#include "ui/home/HomeModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>

#include "history/HistoryTestHome.h"
#include "history/StoreWatcher.h"
#include "history/TimingsLogFollower.h"
#include "platform/fileevents/FakeFileEvents.h"
#include "platform/pasteboard/FakePasteboard.h"
#include "support/Clock.h"
#include "support/ManualExecutor.h"
#include "support/Scheduler.h"
#include "ui/testing/FakeHubServices.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using Field = HomeModel::Field;

// Turns seconds of one day into the log's time text: 5000 is 1 h, 23 min and 20 s, so T01:23:20Z.
// Hours wrap at 24, so 86400 gives the same text as 0.
std::string stamp(int second) {
  char ts[32];
  std::snprintf(ts, sizeof ts, "2026-12-16T%02d:%02d:%02dZ", second / 3600 % 24, second / 60 % 60,
                second % 60);
  return ts;
}

// Apart from path and status the fields have a fixed width, so with the defaults each row is 48
// bytes; the replaced-log test divides by that size.
std::string row(int second, const std::string& status = "ok", const std::string& path = "ax") {
  return stamp(second) + ",Mail," + path + ",1,2,3,4,false,0," + status + "\n";
}

class HomeModelTest : public ::testing::Test {
 protected:
  // Preferences are passed as a shared_ptr with no owner, since home_ owns them. That holds
  // because home_ is declared before fakes_ and so is destroyed after it.
  HomeModelTest() {
    // The test home's preferences, log and captures.
    fakes_.preferences = std::shared_ptr<FakePreferenceDomain>(std::shared_ptr<void>(), &home_.prefs());
    fakes_.home.log = log();
    fakes_.home.captures = captures();
    trusted_ = true;
    session_ = SessionLoad::signedIn(Session{"r", "a", "d", "Ada", std::nullopt});
    // Run at once, a load is finished when start() returns, but its result still waits in
    // executor_ for land().
    fakes_.background.runner = [this](std::function<void()> work) {
      if (holdOffMain_) {
        offMain_.push_back(std::move(work));
      } else {
        work();
      }
    };
  }

  fs::path log() const { return home_.root() / "Library/Logs/Tarvo/timings.csv"; }
  fs::path captures() const { return home_.root() / "Library/Application Support/Tarvo/captures"; }
  void writeLog(const std::string& rows) {
    testing::TestHome::write(log(), std::string(TimingRow::kHeader) + "\n" + rows);
  }
  void appendLog(const std::string& rows) { std::ofstream(log(), std::ios::app) << rows; }

  // The usage model gets an empty result and its own runner, so its loads don't show up in the
  // counts of offMain_. Every changed() signal is kept in changes_ as one set.
  std::unique_ptr<HomeModel> make(bool refreshesItself = true) {
    auto usage = std::make_unique<UsageTilesModel>(
        log(), [](const fs::path&, Date, const std::string&) { return UsageTilesState::empty(); }, executor_,
        [this](std::function<void()> work) { usageLoads_.push_back(std::move(work)); });
    auto model = std::make_unique<HomeModel>(std::move(usage), refreshesItself, fakes_.services());
    QObject::connect(model.get(), &HomeModel::changed,
                     [this](const std::set<Field>& fields) { changes_.push_back(fields); });
    return model;
  }
  // What the workers posted back (the history, the account) reaches the model.
  void land() { executor_.drain(); }
  void runOffMain() {
    while (!offMain_.empty()) {
      auto work = std::move(offMain_.front());
      offMain_.pop_front();
      work();
    }
  }

  testing::TestHome home_;
  testing::FakeHubServices fakes_;
  ManualExecutor& executor_ = fakes_.main;
  ManualScheduler& scheduler_ = fakes_.scheduler;
  ManualClock& clock_ = fakes_.clock;
  FakeFileEvents& events_ = fakes_.fileEvents;
  bool& trusted_ = fakes_.permissions.trusted;
  bool& screenGranted_ = fakes_.permissions.screenGranted;
  bool& imageReading_ = fakes_.home.imageReading;
  SessionLoad& session_ = fakes_.home.session;
  std::optional<CaptureStore::PruneNotice>& prune_ = fakes_.home.prune;
  std::optional<RelayCause>& cause_ = fakes_.home.cause;
  int& sessionLoads_ = fakes_.home.sessionLoads;
  int& launchRefreshes_ = fakes_.home.launchRefreshes;
  std::deque<std::function<void()>> usageLoads_;
  bool holdOffMain_ = false;  // work off the GUI thread waits for runOffMain()
  std::deque<std::function<void()>> offMain_;
  std::vector<std::set<Field>> changes_;
};

// An empty history must still count as loaded: with 0 delivered captures the guide shows, which it
// doesn't do before the load has landed.
TEST_F(HomeModelTest, FirstStartWithNoLogAndNoCaptures) {
  auto model = make();
  model->start();
  land();
  EXPECT_TRUE(model->pressRows().empty());
  EXPECT_TRUE(model->entries().empty());
  EXPECT_EQ(model->savedCount(), 0);
  EXPECT_EQ(model->selectedID(), std::nullopt);
  EXPECT_EQ(model->chromeTileState(), ChromeTileState::reflectsCheckResult());
  EXPECT_TRUE(model->showsFirstRunGuide());
  EXPECT_EQ(model->accountState(), AccountState::signedIn("Ada"));
  EXPECT_EQ(model->readiness(), HomeReadiness::ready(false));
  EXPECT_EQ(model->hotkeyDescription(), "Super+'");
  ASSERT_NE(model->storeWatcher(), nullptr);
  EXPECT_TRUE(model->storeWatcher()->running());
  EXPECT_EQ(usageLoads_.size(), 1u);  // the usage figures load in the background
}

TEST_F(HomeModelTest, StartRefreshesEveryTwoSecondsUntilStopped) {
  auto model = make();
  model->start();
  model->start();  // a second start replaces the timer
  land();
  // One timer in all, though start() ran twice: the first tick chain was cancelled, and a store
  // reload is armed only by an event.
  EXPECT_EQ(scheduler_.pending(), 1u);
  EXPECT_EQ(launchRefreshes_, 2);  // asked at every start; the session manager refreshes once
  const int afterStart = sessionLoads_;
  for (int tick = 0; tick < 2; ++tick) {
    scheduler_.advance(Seconds(2.0));
    land();
  }
  EXPECT_EQ(sessionLoads_, afterStart + 2);
  model->stop();
  EXPECT_FALSE(model->storeWatcher()->running());
  scheduler_.advance(Seconds(10.0));
  EXPECT_EQ(sessionLoads_, afterStart + 2);
  model->start();  // the same watcher is re-armed
  EXPECT_TRUE(model->storeWatcher()->running());
}

TEST_F(HomeModelTest, ModelThatDoesNotRefreshItselfNeverStarts) {
  auto model = make(false);
  model->start();
  EXPECT_EQ(sessionLoads_, 0);
  EXPECT_EQ(scheduler_.pending(), 0u);
  EXPECT_EQ(model->storeWatcher(), nullptr);
  EXPECT_EQ(model->accountState(), std::nullopt);
}

TEST_F(HomeModelTest, StoreEventsWithinTheDebounceCauseOneReload) {
  writeLog(row(1));
  auto model = make();
  model->start();
  land();
  ASSERT_EQ(model->pressRows().size(), 1u);
  const int loads = sessionLoads_;
  appendLog(row(2));
  for (int i = 0; i < 3; ++i) events_.fire(log().string());
  EXPECT_EQ(model->pressRows().size(), 1u);
  scheduler_.advance(Seconds(0.1));
  EXPECT_EQ(model->eventRefreshCount(), 1);
  EXPECT_EQ(model->pressRows().size(), 2u);
  EXPECT_EQ(sessionLoads_, loads);  // a store reload skips the account

  // Events that arrive while stopped reload nothing.
  model->storeDidChange();
  model->stop();
  // The reload armed before the stop still fires here, finds the watcher stopped and leaves the
  // count alone.
  scheduler_.advance(Seconds(0.1));
  EXPECT_EQ(model->eventRefreshCount(), 1);
}

// A quiet tick reads 0 bytes, and one after an append reads exactly the added row's bytes, which
// shows that the earlier 1000 rows aren't read again.
TEST_F(HomeModelTest, ReloadReadsOnlyWhatTheLogGained) {
  std::string rows;
  for (int i = 0; i < 1000; ++i) rows += row(i);
  writeLog(rows);
  auto model = make();
  model->start();
  land();
  EXPECT_EQ(model->pressRows().size(), 1000u);
  scheduler_.advance(Seconds(2.0));
  EXPECT_EQ(model->lastLogBytesRead(), 0u);
  const std::string added = row(5000, "fallback:chrome-jsDisabled");
  appendLog(added);
  scheduler_.advance(Seconds(2.0));
  EXPECT_EQ(model->lastLogBytesRead(), added.size());
  EXPECT_EQ(model->pressRows().front().status, "fallback:chrome-jsDisabled");
  EXPECT_EQ(model->chromeTileState(), ChromeTileState::failing("jsDisabled"));
  EXPECT_TRUE(model->chromeOfferPending());
  // The number after # is the row's place in the log counted from 0, so the 1001st row gets 1000;
  // its time is 5000 s into the day.
  EXPECT_EQ(model->entries().front().id, "2026-12-16T01:23:20Z#1000");
}

// Takes each way of changing the log through three stages: a change whose read waits on the
// worker, a second change that makes this read stale, and a third whose read outlives the model.
TEST_F(HomeModelTest, AReplacedLogIsReadOffTheGuiThreadAndAStaleReadIsDropped) {
  const auto rows = [](int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i) text += row(i);
    return text;
  };
  // Each new log holds more than a tick reads on the GUI thread.
  const int many = static_cast<int>(TimingsLogFollower::kAppendBound / row(0).size()) + 1;
  struct Case {
    const char* how;
    std::function<void(const std::string& rows)> replace;
    bool appends = false;  // the new rows follow those the log held
  };
  const Case cases[] = {
      {"moved over it",
       [&](const std::string& text) {
         const fs::path other = log().string() + ".new";
         testing::TestHome::write(other, std::string(TimingRow::kHeader) + "\n" + text);
         fs::rename(other, log());
       }},
      {"truncated and rewritten", [&](const std::string& text) { writeLog(text); }},
      {"removed, seen gone, then written anew",
       [&](const std::string& text) {
         fs::remove(log());
         scheduler_.advance(Seconds(2.0));
         writeLog(text);
       }},
      {"emptied, its empty read shown, then written back",
       [&](const std::string& text) {
         fs::resize_file(log(), 0);
         scheduler_.advance(Seconds(2.0));
         // Lands the empty read, so that this case goes on from 0 shown rows and not 3.
         runOffMain();
         land();
         writeLog(text);
       }},
      {"grown in one write", [&](const std::string& text) { appendLog(text); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    holdOffMain_ = false;
    writeLog(rows(0, 3));
    auto model = make();
    model->start();
    land();
    ASSERT_EQ(model->pressRows().size(), 3u);

    holdOffMain_ = true;
    c.replace(rows(10000, many));
    // Taken after the change, because the emptied case has by then replaced the rows on show.
    const std::size_t shown = model->pressRows().size();
    scheduler_.advance(Seconds(2.0));
    land();
    // Nothing of the new log was read on the GUI thread: the rows shown stay until the read lands.
    EXPECT_EQ(model->lastLogBytesRead(), 0u);
    EXPECT_EQ(model->pressRows().size(), shown);

    // Replaced again after the worker read it: that read is dropped and the log read anew.
    runOffMain();
    c.replace(rows(20000, many + 2));
    changes_.clear();
    // Landing reloads the history on the GUI thread, finds the log replaced again, drops what was
    // read and queues another load; no field changes, so no signal goes out.
    land();
    EXPECT_EQ(model->pressRows().size(), shown);
    EXPECT_TRUE(changes_.empty());
    scheduler_.advance(Seconds(2.0));  // a tick while the new read runs
    runOffMain();
    land();
    // An appended log keeps its 3 first rows and both additions; the other ways leave just the
    // last text written.
    const std::size_t inLog = c.appends ? 3 + many + many + 2 : many + 2;
    ASSERT_EQ(model->pressRows().size(), inLog);
    const std::string newest = stamp(20000 + many + 1);
    EXPECT_EQ(model->pressRows().front().time, newest);
    ASSERT_FALSE(model->entries().empty());
    EXPECT_EQ(model->entries().front().id, newest + "#" + std::to_string(inLog - 1));

    // A replacement whose read is still running when the model goes: it lands on nothing, and the
    // rows it read are freed on a worker, not on the GUI thread.
    c.replace(rows(30000, many));
    scheduler_.advance(Seconds(2.0));
    model.reset();
    changes_.clear();
    runOffMain();
    land();
    EXPECT_TRUE(changes_.empty());
    // What remains is the freeing of the stale read, queued when the landing found no model.
    EXPECT_EQ(offMain_.size(), 1u);
    runOffMain();
  }
}

TEST_F(HomeModelTest, CopiedMarkRevertsAfterOneSecondOfTheLatestCopy) {
  auto model = make();
  pasteboard::FakePasteboard pasteboard;
  SavedCapture first{.id = "a.txt", .body = "first"};
  SavedCapture second{.id = "b.txt", .body = "second"};
  // The same row copied again, then another row: each copy shows for a full second of its own.
  for (const SavedCapture* again : {&first, &second}) {
    SCOPED_TRACE(again->id);
    EXPECT_TRUE(model->copyToPasteboard(first, pasteboard));
    EXPECT_EQ(model->copiedID(), "a.txt");
    // Copies come at 0 and 0.6 s. At 1.2 s the first mark's time is past, yet the second has shown
    // for 0.6 s and stays; at 1.6 s its own second is over.
    scheduler_.advance(Seconds(0.6));
    EXPECT_TRUE(model->copyToPasteboard(*again, pasteboard));
    scheduler_.advance(Seconds(0.6));
    EXPECT_EQ(model->copiedID(), again->id);  // the earlier copy's revert was cancelled
    scheduler_.advance(Seconds(0.4));
    EXPECT_EQ(model->copiedID(), std::nullopt);
  }

  pasteboard.setFailWrites(true);
  EXPECT_FALSE(model->copyToPasteboard(first, pasteboard));
  EXPECT_EQ(model->copiedID(), std::nullopt);
}

TEST_F(HomeModelTest, SelectionStaysWhileShownAndMovesToTheNewestOtherwise) {
  std::string rows;
  for (int i = 0; i < 25; ++i) rows += row(i);
  writeLog(rows);
  auto model = make();
  model->start();
  land();
  ASSERT_EQ(model->entries().size(), 20u);
  EXPECT_EQ(model->selectedID(), model->entries().front().id);
  const std::string kept = model->entries()[3].id;
  model->setSelectedID(kept);
  model->reloadRows();
  EXPECT_EQ(model->selectedID(), kept);

  // One new row pushes the oldest entry off the list of 20, and the selection with it, so it has
  // to move to the newest.
  model->setSelectedID(model->entries().back().id);  // the oldest shown
  appendLog(row(100));
  model->reloadRows();
  EXPECT_EQ(model->selectedID(), model->entries().front().id);
}

TEST_F(HomeModelTest, Offers) {
  struct Case {
    bool granted;
    bool imageReading;
    bool cardSeen;
    bool shown;
    bool offered;
  };
  // A seen card ends the offer and leaves the row; a granted permission or image reading turned
  // off hides both.
  const Case cases[] = {
      {true, true, false, false, false},
      {false, false, false, false, false},
      {false, true, false, true, true},
      {false, true, true, true, false},
  };
  writeLog(row(1, "error:noscreenrecording", "screenshot"));
  for (const Case& c : cases) {
    screenGranted_ = c.granted;
    imageReading_ = c.imageReading;
    home_.prefs().set("screenRecordingCardSeen", c.cardSeen);
    // The preferences are shared by the cases and the granted one writes this key, so it would
    // leak into the next.
    home_.prefs().remove("screenRecordingRequested");
    auto model = make();
    model->start();
    land();
    EXPECT_EQ(model->screenRecordingRowShown(), c.shown);
    EXPECT_EQ(model->screenRecordingOfferPending(), c.offered);
    EXPECT_EQ(home_.prefs().boolean("screenRecordingRequested"),
              c.granted ? std::optional(true) : std::nullopt);
  }

  // This status would bring up the Chrome offer, as its reason is one of the two updateOffers()
  // accepts; the answered card is what holds it back.
  writeLog(row(1, "fallback:chrome-automationRefused"));
  home_.prefs().set("chromeCardAnswered", true);
  auto model = make();
  model->start();
  land();
  EXPECT_FALSE(model->chromeOfferPending());
}

TEST_F(HomeModelTest, AccountNoticeAndPreferencesAtRefresh) {
  session_ = SessionLoad::signedOut();
  home_.prefs().set("signedOutNoticePending", true);
  home_.prefs().set("captureRetention", "off");
  prune_ = CaptureStore::PruneNotice{1, CaptureRetention::sevenDays};
  auto model = make();
  // Called without start(), so no ticks or watcher are involved: one refresh has to bring in the
  // preferences and the notice by itself.
  model->refresh();
  EXPECT_EQ(model->accountState(), std::nullopt);  // read off the GUI thread
  land();
  EXPECT_EQ(model->accountState(), AccountState::refused());
  EXPECT_EQ(model->readiness().which(), HomeReadiness::Case::signIn);
  EXPECT_EQ(model->readiness().row().cause, RelayCause::sessionRefused);
  EXPECT_FALSE(model->savingEnabled());
  EXPECT_EQ(model->pruneNotice(), "Deleted 1 captures older than 7 days. Change this in Settings ▸ General.");
  EXPECT_TRUE(
      std::ranges::any_of(changes_, [](const auto& fields) { return fields.contains(Field::accountState); }));
}

TEST_F(HomeModelTest, ShowsItsFrameAtOnceAndItsHistoryWhenTheLoadLands) {
  std::string rows;
  for (int i = 0; i < 5; ++i) rows += row(i);
  writeLog(rows);
  holdOffMain_ = true;
  auto model = make();
  model->start();
  land();
  // The frame: nothing of the history was read on the GUI thread, and nothing claims it is empty.
  EXPECT_FALSE(model->historyLoaded());
  EXPECT_TRUE(model->pressRows().empty());
  EXPECT_FALSE(model->showsFirstRunGuide());
  EXPECT_EQ(model->hotkeyDescription(), "Super+'");
  EXPECT_EQ(model->accountState(), std::nullopt);
  scheduler_.advance(Seconds(2.0));  // a tick during the load starts no second one
  EXPECT_EQ(offMain_.size(), 3u);    // the account read, the history and the launch refresh
  changes_.clear();
  runOffMain();
  land();
  EXPECT_TRUE(model->historyLoaded());
  EXPECT_EQ(model->pressRows().size(), 5u);
  EXPECT_EQ(model->entries().size(), 5u);
  EXPECT_EQ(model->accountState(), AccountState::signedIn("Ada"));
  EXPECT_TRUE(
      std::ranges::any_of(changes_, [](const auto& fields) { return fields.contains(Field::pressRows); }));

  // A model that goes away while its loads run: they land on nothing.
  model.reset();
  auto gone = make();
  gone->start();
  // Goes before its queued loads have begun, so they run whole and find no model when they land.
  gone.reset();
  changes_.clear();
  runOffMain();
  land();
  EXPECT_TRUE(changes_.empty());
}

// Leaves several kinds of pending work behind: an unlanded load, a tick, a copied mark, a
// debounced reload, a watcher handler and a usage load.
TEST_F(HomeModelTest, PendingWorkDoesNothingOnceTheModelIsGone) {
  auto model = make();
  model->start();
  pasteboard::FakePasteboard pasteboard;
  model->copyToPasteboard(SavedCapture{.id = "a.txt", .body = "x"}, pasteboard);
  model->storeDidChange();
  // Taken out while the model lives, to play an event that is delivered after the watcher is gone.
  auto handler = events_.takeHandler(log().parent_path().string());
  model.reset();
  // Tick and debounce are cancelled in the destructor, and the copied mark's timer must go with
  // the model too.
  EXPECT_EQ(scheduler_.advance(Seconds(5.0)), 0);
  if (handler) handler();
  while (!usageLoads_.empty()) {
    usageLoads_.front()();
    usageLoads_.pop_front();
  }
  // The history and account results posted during start() land here, after the model.
  executor_.drain();
}

}  // namespace
}  // namespace tarvo
