/*
 * Runs the delegate through launches, menu picks, hotkey presses, pastes and return URLs with
 * fakes in place of the desktop, and checks what comes out and in which order. A test prepares the
 * fakes and settings, calls launch(), clears the log where launch effects would get in the way,
 * triggers something and drains the executor before it looks. The tray, shell, server, warming,
 * history and sign-in fakes append to one string log, so an exact list of lines proves the order
 * across them. Queued GUI turns, timers and press work advance when a test advances them. The last
 * part exercises a HotkeyManager without a delegate.
 */
#include "app/AppDelegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "account/SignInMessages.h"
#include "app/AppShortcutControls.h"
#include "app/FakeAppServices.h"
#include "app/StatusMenuLines.h"
#include "capture/CaptureGate.h"
#include "history/HistoryTestHome.h"
#include "migration/MigrationPlan.h"
#include "platform/bundle/Bundle.h"
#include "platform/hotkeys/FakeGlobalHotkeys.h"
#include "platform/keys/FakeKeys.h"
#include "platform/pasteboard/FakePasteboard.h"
#include "platform/prefs/FakePreferences.h"
#include "platform/statusitem/FakeStatusItem.h"
#include "platform/webauth/WaitingWebSignIns.h"
#include "platform/workspace/FakeWorkspace.h"
#include "support/Clock.h"
#include "support/ManualExecutor.h"
#include "support/NotificationCenter.h"
#include "support/Paths.h"
#include "support/Scheduler.h"
#include "support/testing/LogCapture.h"

namespace tarvo {
namespace {

using statusitem::MenuItem;
using ::testing::ElementsAre;

class FakeUpdater final : public UpdateChecking {
 public:
  bool isStarted() const override { return started; }
  bool canCheckForUpdates() const override { return started; }
  // With valid false the start has no effect, started stays false, and canCheckForUpdates() then
  // keeps the menu item disabled.
  void start() override {
    if (valid) started = true;
  }
  void checkForUpdates() override { ++checks; }
  bool valid = true;
  bool started = false;
  int checks = 0;
};

// Records image changes in the shared effect log, so flashes and rows can be ordered.
class LoggingStatusItem final : public statusitem::StatusItem {
 public:
  explicit LoggingStatusItem(std::vector<std::string>& log) : log_(log) {}
  void setMenu(std::vector<MenuItem> items) override { fake.setMenu(std::move(items)); }
  void updateItem(std::size_t index, const MenuItem& item) override { fake.updateItem(index, item); }
  // Logs the theme name, or the file's name without directory and extension when there is no theme
  // name. The image is not passed on to the inner fake, so the log is the one place to look for
  // it.
  void setImage(const statusitem::TrayImage& image) override {
    log_.push_back("image " + (image.themeName.empty() ? std::filesystem::path(image.file).stem().string()
                                                       : image.themeName));
  }
  void setMenuWillOpen(std::function<void()> handler) override { fake.setMenuWillOpen(std::move(handler)); }
  void setOnActivate(std::function<void(const std::string&)> handler) override {
    fake.setOnActivate(std::move(handler));
  }
  void showMessage(const std::string& title, const std::string& text, statusitem::MessageKind kind) override {
    fake.showMessage(title, text, kind);
  }
  bool isVisible() const override { return true; }

  statusitem::FakeStatusItem fake;

 private:
  // Held by reference, so the log must outlive this object; the fixture declares it first.
  std::vector<std::string>& log_;
};

// Nothing is filled in behind the caller's back: every seam is a reference the caller hands in.
static_assert(!std::is_default_constructible_v<AppServices>);

// Member order matters here: the log comes before the fakes that hold it, and the reference
// members come after the fakes they point into.
class AppDelegateTest : public ::testing::Test {
 protected:
  // The body runs after every member is built, so the shared executor and scheduler pointers refer
  // to finished objects. Both must be in place before a delegate is made.
  AppDelegateTest() {
    MigrationPlan::disableForTests();
    // No bundle images: the flasher's theme fallbacks, whatever the environment points at.
    bundle::setResourcesDirectoryForTests(home.root() / "no-bundle");
    MainExecutor::setShared(&executor);
    Scheduler::setShared(&scheduler);
    // The application that busy, paste and pipeline expectations name as "Editor" unless a test
    // changes it.
    workspace.setFrontmost(RunningApplication{"org.example.Editor", "Editor", 42});
  }
  ~AppDelegateTest() override {
    // The delegate goes first and the queue is emptied next, while the fakes are still alive. Work
    // left in the queue then runs with the delegate already released, which its weak captures have
    // to cope with.
    delegate.reset();
    executor.drain();
    bundle::setResourcesDirectoryForTests({});
  }

  AppServices services() {
    // Designated initializers must follow the order in which AppServices declares its members; a
    // new seam has to be added at the matching place or this does not compile.
    return AppServices{.statusItem = tray,
                       .hotkeys = hotkeys,
                       .keyPoster = keys,
                       .clipboardFetches = fetches,
                       .pasteboard = board,
                       .workspace = workspace,
                       .gate = gate,
                       .notifications = center,
                       .accountMirror = mirror,
                       .scheduler = scheduler,
                       .preferences = home.prefs(),
                       .clock = clock,
                       .updater = updater,
                       .shell = shell,
                       .assistantServer = assistants,
                       .relayWarming = warming,
                       .history = history,
                       .signInReturns = signInReturns,
                       .presses = presses};
  }

  std::shared_ptr<AppDelegate> launch() {
    // Also kept in the fixture, so callers may ignore the result and a test can end the delegate
    // with delegate.reset(). Whatever launch reads, such as onboardingComplete or updater.valid,
    // must be set before this call.
    delegate = AppDelegate::make(services());
    delegate->applicationDidFinishLaunching();
    return delegate;
  }

  // The press spawned first runs on a worker while the GUI thread serves its hops.
  void runSpawnedPress() {
    // A failed ASSERT leaves this helper but not the calling test, which goes on with its own
    // checks.
    ASSERT_FALSE(spawned.empty());
    // Written by the worker and read by this thread, hence atomic.
    std::atomic<bool> done{false};
    std::thread worker([&] {
      spawned[0]();
      done = true;
    });
    // Drain before joining: a worker that waits for a GUI hop could not finish if this thread were
    // already blocked in join().
    const bool finished = executor.drainUntil([&] { return done.load(); });
    worker.join();
    // Checked after the join, because an early return with the thread still joinable would call
    // std::terminate.
    ASSERT_TRUE(finished);
  }

  // Picks log lines by prefix and keeps their order, so "hub.show" also matches "hub.show
  // settings". Tests use it where unrelated effects may lie in between.
  std::vector<std::string> effects(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& line : log)
      if (line.starts_with(prefix)) out.push_back(line);
    return out;
  }

  testing::TestHome home;
  ManualExecutor executor;
  ManualScheduler scheduler;
  // Shared by the fakes below that take it; clearing it resets what all of them have recorded.
  std::vector<std::string> log;
  LoggingStatusItem tray{log};
  hotkeys::FakeGlobalHotkeys hotkeys;
  keys::FakeKeyPoster keys;
  keys::FakeClipboardFetchCounter fetches;
  pasteboard::FakePasteboard board;
  FakeWorkspace workspace;
  // The hold timeout runs on the manual scheduler, so it fires when a test advances that. The
  // lambda reaches clock through this, and clock is declared further down, so it must not be
  // called while the fixture is still being built.
  CaptureGate gate{std::make_shared<SchedulerGateTimer>(scheduler), [this] { return clock.now(); }};
  NotificationCenter center;
  SessionLoad sessionLoad = SessionLoad::signedOut();
  // The session is read through the lambda at load time, so a test may change sessionLoad before
  // launching. The last argument runs the work at once on the calling thread, so no real worker is
  // involved.
  AccountMirror mirror{[this] { return sessionLoad; }, [] { return false; }, executor,
                       [](std::function<void()> work) { work(); }};
  FakeUpdater updater;
  // Starts at a fixed time, so a row's timestamp can be compared for equality and a saved
  // capture's age is exact.
  ManualClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} + std::chrono::hours(10)};
  FakeAppShell shell{log};
  FakeAssistantServer assistants{log};
  FakeRelayWarming warming{log};
  FakeCaptureHistory history{log};
  FakeSignInReturns signInReturns{log};
  FakeCapturePresses presses;
  // What the tests read and set, by the names they use.
  std::vector<FakeHub*>& hubs = shell.hubs;
  std::vector<FakeOnboarding*>& onboardings = shell.onboardings;
  // The callbacks handed to the assistant server at launch. Tests call them as the server would,
  // even after the delegate is gone.
  std::function<void()>& serverFlashSuccess = assistants.flashSuccess;
  std::function<void()>& serverFlashWarning = assistants.flashWarning;
  std::vector<CapturePipelineInputs>& pipelineInputs = presses.pipelineInputs;
  // Press work is collected here instead of being started; until a test runs it, the press counts
  // as still in progress.
  std::vector<std::function<void()>>& spawned = presses.spawned;
  std::optional<std::string>& chromeNote = presses.note;
  std::vector<TimingRow>& rows = history.rows;
  std::vector<SavedCapture>& saved = history.saved;
  std::optional<std::string>& lastText = history.lastText;
  SignInReturnResult& returnResult = signInReturns.returnResult;
  PendingLoad& pending = signInReturns.pending;
  std::vector<UpdateCheckResult>& updateDialogs = shell.updateDialogs;
  std::vector<std::string>& openedURLs = shell.openedURLs;
  // Callables handed out hold the delegate weakly, so resetting this pointer is how tests let it
  // go while callbacks are still around.
  std::shared_ptr<AppDelegate> delegate;
};

// ---- the menu model ----

TEST(StatusMenuModelTest, SixteenItemsInOrderWithTheirStates) {
  StatusMenuValues values;
  values.captureShortcut = "Super+'";
  // No shortcut must read "Not set" in the title rather than leave a gap.
  values.pasteLastShortcut = std::nullopt;
  values.account = {"Signed in as Ada", true};
  const auto items = statusMenuItems(values);
  // Hidden lines keep their place in the list, so the StatusMenuIndex positions hold whether or
  // not an update or a hint is showing.
  ASSERT_EQ(items.size(), StatusMenuIndex::count);
  std::vector<std::string> titles;
  // Separators are written as "--" so they can't be confused with the two hidden lines, whose
  // titles are empty.
  for (const auto& item : items) titles.push_back(item.kind == MenuItem::Kind::separator ? "--" : item.title);
  EXPECT_THAT(titles,
              ElementsAre("No captures yet", "--", "Capture now Super+'", "Paste last capture Not set", "--",
                          "Open Tarvo\u2026", "Settings\u2026", "Check for Updates\u2026", "", "--", "Help",
                          "", "--", "Signed in as Ada", "--", "Quit"));
  EXPECT_TRUE(items[StatusMenuIndex::updateAvailable].hidden);
  // The action is already attached while the line is hidden.
  EXPECT_EQ(items[StatusMenuIndex::updateAvailable].id, StatusMenuAction::openUpdate);
  EXPECT_FALSE(items[StatusMenuIndex::lastCapture].enabled);
  EXPECT_FALSE(items[StatusMenuIndex::checkForUpdates].enabled);
  EXPECT_FALSE(items[StatusMenuIndex::chromeHint].enabled);
  EXPECT_TRUE(items[StatusMenuIndex::chromeHint].hidden);
  EXPECT_TRUE(items[StatusMenuIndex::captureNow].enabled);
  EXPECT_EQ(items[StatusMenuIndex::quit].shortcut, "Ctrl+Q");
  EXPECT_EQ(items[StatusMenuIndex::quit].id, StatusMenuAction::quit);
}

// Whole entries are compared, so a changed title, action or shortcut shows up here.
TEST(StatusMenuModelTest, MainMenuUsesCtrlForCommand) {
  const auto menu = mainMenuModel();
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].entries.front().title, "About Tarvo AI");
  EXPECT_EQ(menu[0].entries.back(), (MainMenuEntry{"Quit Tarvo", "quit", "Ctrl+Q"}));
  EXPECT_EQ(menu[1].title, "Edit");
  EXPECT_EQ(menu[1].entries[1], (MainMenuEntry{"Redo", "redo", "Ctrl+Shift+Z"}));
  EXPECT_EQ(menu[2].entries, (std::vector<MainMenuEntry>{{"Close", "close", "Ctrl+W"}}));
}

// The notes that pass hold either "Allow" followed by a curly opening quote or the words "Apple
// Events". "Allow X" has no quote and fails, so an ordinary error note does not become a menu
// hint.
TEST(StatusMenuModelTest, ChromeHintNotes) {
  EXPECT_TRUE(isChromeHintNote("Enable \u201cAllow \u201cJavaScript\u201d\u201d"));
  EXPECT_TRUE(isChromeHintNote("Allow \u201cX\u201d please"));
  EXPECT_TRUE(isChromeHintNote("something about Apple Events"));
  EXPECT_FALSE(isChromeHintNote("Allow X"));
  EXPECT_FALSE(isChromeHintNote("chrome timed out"));
}

TEST_F(AppDelegateTest, MenuTitlesComeFromTheShortcutsAndRefreshOnOpen) {
  launch();
  EXPECT_EQ(tray.fake.items[StatusMenuIndex::captureNow].title, "Capture now Super+'");
  EXPECT_EQ(tray.fake.items[StatusMenuIndex::pasteLast].title, "Paste last capture Super+;");
  // Written straight to the preferences, past the delegate, so nothing updates until the menu
  // opens. That makes the opening itself responsible for both the new titles and the moved grabs
  // below.
  hotkeys::setShortcut(hotkeys::HotkeyName::capture, std::nullopt, home.prefs());
  hotkeys::setShortcut(hotkeys::HotkeyName::pasteLast,
                       hotkeys::Shortcut{"k", hotkeys::control | hotkeys::option}, home.prefs());
  tray.fake.open();
  EXPECT_EQ(tray.fake.items[StatusMenuIndex::captureNow].title, "Capture now Not set");
  EXPECT_EQ(tray.fake.items[StatusMenuIndex::pasteLast].title, "Paste last capture Ctrl+Alt+K");
  // The cleared shortcut is no longer grabbed; the new one is.
  EXPECT_FALSE(hotkeys.bindings.contains("capture"));
  // The stored form keeps the key in lower case, "Ctrl+Alt+k", while the menu title shows
  // "Ctrl+Alt+K".
  EXPECT_EQ(hotkeys.bindings.at("pasteLast").shortcut.storedText(), "Ctrl+Alt+k");
}

// The log is read on a worker: the menu shows the last known line at once and the newest answer
// when it lands; an answer overtaken by a later opening, or landing after the delegate, is dropped.
TEST_F(AppDelegateTest, TheLastCaptureLineIsReadOffTheGuiThread) {
  // Read on the GUI thread, this capture would show before any answer lands.
  testing::TestHome::write(
      TimingRow::timingsFile(),
      std::string(TimingRow::kHeader) + "\n2026-03-04T09:05:00Z,Mail,text,1,2,3,4,false,0,ok\n");
  // One landing callback per read, in the order the reads were asked for. Calling reads[n] plays
  // the worker's answer to that read.
  std::vector<std::function<void(std::string)>>& reads = history.lineReads;
  const auto line = [this] { return tray.fake.items[StatusMenuIndex::lastCapture].title; };
  launch();
  // The file written above already holds a capture, so this line proves that launch did not read
  // it on the spot.
  EXPECT_EQ(line(), "No captures yet");
  ASSERT_EQ(reads.size(), 1u);
  reads[0]("Last capture 9:05 AM \u00B7 Mail");
  EXPECT_EQ(line(), "Last capture 9:05 AM \u00B7 Mail");

  tray.fake.open();
  // Two openings without an answer in between leave two reads under way, numbers 1 and 2.
  tray.fake.open();
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(line(), "Last capture 9:05 AM \u00B7 Mail");
  // The later read answers first and wins; the older answer that follows must not put the line
  // back to 9:06.
  reads[2]("Last capture 9:07 AM \u00B7 Notes");
  reads[1]("Last capture 9:06 AM \u00B7 Mail");
  EXPECT_EQ(line(), "Last capture 9:07 AM \u00B7 Notes");

  tray.fake.open();
  delegate.reset();
  // Nothing is left to compare. The point is that an answer landing after the delegate's end
  // touches nothing that was destroyed.
  reads[3]("Last capture 9:08 AM \u00B7 Mail");
}

// A press's row is read as soon as it is in the log: the next opening shows its line at once,
// instead of growing the open menu when the opening's own read lands.
TEST_F(AppDelegateTest, APressReadsTheLastCaptureLineBeforeTheMenuNextOpens) {
  std::vector<std::function<void(std::string)>>& reads = history.lineReads;
  const auto line = [this] { return tray.fake.items[StatusMenuIndex::lastCapture].title; };
  launch();
  // Answers the reads made at launch. Landing one must not start another read, because growing the
  // vector would invalidate this loop.
  for (auto& land : reads) land("Last capture 9:05 AM \u00B7 Mail");
  // Reads from this index on belong to the press, which is how the loop below leaves out the
  // launch reads.
  const std::size_t beforePress = reads.size();
  ASSERT_TRUE(hotkeys.press("capture"));
  runSpawnedPress();
  executor.drain();
  // The worker reads the log with the press's row in it.
  for (std::size_t i = beforePress; i < reads.size(); ++i)
    reads[i]("Last capture 10:00 AM \u00B7 LibreOffice Writer");

  // The opening asks for a read of its own, which is deliberately left unanswered. The line
  // checked next can therefore come from the press's read alone.
  tray.fake.open();
  EXPECT_EQ(line(), "Last capture 10:00 AM \u00B7 LibreOffice Writer");
}

TEST_F(AppDelegateTest, AShortcutStoredFromSettingsMovesTheGrabAndTheMenuAtOnce) {
  launch();
  AppShortcutControls controls(delegate);
  // Goes through the controls rather than the preferences, so the title and the grab must change
  // without the menu being opened.
  controls.store(hotkeys::HotkeyName::capture, hotkeys::Shortcut{"k", hotkeys::control | hotkeys::option});
  EXPECT_EQ(tray.fake.items[StatusMenuIndex::captureNow].title, "Capture now Ctrl+Alt+K");
  EXPECT_EQ(hotkeys.bindings.at("capture").shortcut.storedText(), "Ctrl+Alt+k");
  EXPECT_EQ(controls.grabOutcome(hotkeys::HotkeyName::capture), hotkeys::GrabOutcome::grabbed);

  // While a recorder listens nothing of ours is grabbed; a store meanwhile is bound on resuming.
  controls.pauseGrabs();
  // Pauses are counted. After two pauses the first resume leaves one outstanding and the bindings
  // stay empty; the second resume brings them back.
  controls.pauseGrabs();
  EXPECT_TRUE(hotkeys.bindings.empty());
  controls.store(hotkeys::HotkeyName::pasteLast, hotkeys::Shortcut{"p", hotkeys::command});
  controls.resumeGrabs();
  EXPECT_TRUE(hotkeys.bindings.empty());
  // While paused there is no outcome to report, not even the "grabbed" from before the pause.
  EXPECT_EQ(controls.grabOutcome(hotkeys::HotkeyName::capture), std::nullopt);
  controls.resumeGrabs();
  // The shortcut stored before the pause comes back together with the one stored during it.
  EXPECT_EQ(hotkeys.bindings.at("capture").shortcut.storedText(), "Ctrl+Alt+k");
  EXPECT_EQ(hotkeys.bindings.at("pasteLast").shortcut.storedText(), "Super+p");
  EXPECT_EQ(tray.fake.items[StatusMenuIndex::pasteLast].title, "Paste last capture Super+P");
}

TEST_F(AppDelegateTest, UpdateItemIsEnabledFromTheFirstOpeningAfterASuccessfulStart) {
  launch();
  EXPECT_TRUE(updater.started);
  EXPECT_FALSE(tray.fake.items[StatusMenuIndex::checkForUpdates].enabled);  // built before the start
  // Opening the menu asks the updater again, and by now its start has succeeded.
  tray.fake.open();
  EXPECT_TRUE(tray.fake.items[StatusMenuIndex::checkForUpdates].enabled);
  tray.fake.pick(std::string(StatusMenuAction::checkForUpdates));
  EXPECT_EQ(updater.checks, 1);
}

TEST_F(AppDelegateTest, AScheduledCheckAnnouncesAnUpdateInTheTrayNeverInADialog) {
  launch();
  // The last value is userInitiated: false stands for the scheduled check, which must stay out of
  // the user's way.
  UpdateCheckResult found{
      UpdateCheckResult::Kind::available, {"2.0.0", "https://example.com/tarvo-2.0.0"}, false};
  delegate->presentUpdate(found);
  EXPECT_TRUE(updateDialogs.empty());
  EXPECT_THAT(tray.fake.messages, ElementsAre("Tarvo AI: Tarvo AI 2.0.0 is available."));
  EXPECT_THAT(tray.fake.messageKinds, ElementsAre(statusitem::MessageKind::information));
  const MenuItem& line = tray.fake.items[StatusMenuIndex::updateAvailable];
  EXPECT_FALSE(line.hidden);
  EXPECT_TRUE(line.enabled);
  EXPECT_EQ(line.title, "Download Tarvo AI 2.0.0\u2026");

  delegate->presentUpdate(found);  // the next day's check finds the same version
  EXPECT_EQ(tray.fake.messages.size(), 1u) << "announced once per version";
  // The pick opens the address that came with the announced version.
  tray.fake.pick(std::string(StatusMenuAction::openUpdate));
  EXPECT_THAT(openedURLs, ElementsAre("https://example.com/tarvo-2.0.0"));

  // "Check for Updates…" may answer in a dialog, whatever it finds.
  found.userInitiated = true;
  // The same version was already announced in the tray, yet a check the user asked for still gets
  // its answer. Being up to date is reported in the dialog too, and neither result adds a tray
  // message.
  delegate->presentUpdate(found);
  delegate->presentUpdate({UpdateCheckResult::Kind::upToDate, {}, true});
  ASSERT_EQ(updateDialogs.size(), 2u);
  EXPECT_EQ(updateDialogs[1].kind, UpdateCheckResult::Kind::upToDate);
  EXPECT_EQ(tray.fake.messages.size(), 1u);
}

TEST_F(AppDelegateTest, UpdateItemStaysDisabledWithoutAValidConfiguration) {
  // Must come before launch(), which is when the updater is started.
  updater.valid = false;
  launch();
  tray.fake.open();
  EXPECT_FALSE(tray.fake.items[StatusMenuIndex::checkForUpdates].enabled);
}

TEST_F(AppDelegateTest, AccountLineFollowsTheMirror) {
  sessionLoad = SessionLoad::signedOut();
  launch();
  // Lets whatever the mirror posted to the executor run before the line is read.
  executor.drain();
  EXPECT_EQ(tray.fake.items[StatusMenuIndex::account].title, "Signed out");
  // Enabled even when signed out, so the line can still be picked to reach the account settings.
  EXPECT_TRUE(tray.fake.items[StatusMenuIndex::account].enabled);
}

TEST_F(AppDelegateTest, ItemsRunTheirActions) {
  launch();
  log.clear();
  tray.fake.pick(std::string(StatusMenuAction::openSettings));
  tray.fake.pick(std::string(StatusMenuAction::openHelp));
  tray.fake.pick(std::string(StatusMenuAction::quit));
  EXPECT_THAT(effects("hub.show"), ElementsAre("hub.show settings", "hub.show help"));
  // Settings and Help are two sections of a single Hub window; the second pick reuses the first
  // one's window.
  EXPECT_EQ(hubs.size(), 1u);
  EXPECT_EQ(effects("quit").size(), 1u);
}

// ---- launch order and the Dock rule ----

TEST_F(AppDelegateTest, LaunchRunsInOrder) {
  // Without this the launch would open the set-up window, and its effects would join the exact
  // list below.
  home.prefs().set("onboardingComplete", true);
  home.prefs().set("showInDock", true);
  launch();
  // With no bundle images the tray picture is logged by its theme name. "policy regular" is there
  // because showInDock is set. The updater does not write to this log, so its start is checked
  // separately.
  EXPECT_THAT(log, ElementsAre("image view-visible", "mainMenu", "observeWake", "warm", "prune",
                               "assistantServer", "policy regular"));
  EXPECT_TRUE(updater.started);
  // One binding for capture and one for paste-last.
  EXPECT_EQ(hotkeys.bindings.size(), 2u);
}

TEST_F(AppDelegateTest, FirstLaunchShowsOnboardingAndClosingItRestoresAccessory) {
  // onboardingComplete is not set in the fresh test home, so this counts as a first launch.
  launch();
  ASSERT_EQ(onboardings.size(), 1u);
  EXPECT_EQ(delegate->activationPolicy(), ActivationPolicy::regular);
  onboardings[0]->close();
  EXPECT_EQ(delegate->activationPolicy(), ActivationPolicy::regular);  // checked on a later turn
  // Runs the queued check, which finds no window left and no showInDock setting, and so drops back
  // to accessory.
  executor.drain();
  EXPECT_EQ(delegate->activationPolicy(), ActivationPolicy::accessory);
}

TEST_F(AppDelegateTest, RunSetupAgainBringsAnOpenSetUpWindowForward) {
  launch();  // the first launch opens the set-up window
  ASSERT_EQ(onboardings.size(), 1u);
  delegate->openHub(HubSection::settings);  // and the Hub over it
  // Drops the set-up window's first showing, so the one counted below comes from the request.
  log.clear();
  // A Qt signal from the Hub's selection, the same way in as the settings page's request.
  emit hubs[0]->selection().runSetupAgain();
  EXPECT_EQ(onboardings.size(), 1u);  // the same window, not a second one
  EXPECT_THAT(effects("onboarding.show"), ElementsAre("onboarding.show"));
}

TEST_F(AppDelegateTest, ShowInDockKeepsTheRegularPolicyWhenTheHubCloses) {
  home.prefs().set("onboardingComplete", true);
  home.prefs().set("showInDock", true);
  launch();
  delegate->openHub(HubSection::home);
  hubs[0]->close();
  // The window check is queued on closing. Without this drain the test would pass before the check
  // had any chance to change the policy.
  executor.drain();
  EXPECT_EQ(delegate->activationPolicy(), ActivationPolicy::regular);
}

TEST_F(AppDelegateTest, ReopenOpensTheHubOnlyWithoutAVisibleWindow) {
  home.prefs().set("onboardingComplete", true);
  launch();
  // The return value is false in both cases; whether the Hub was opened shows in hubs and in the
  // log.
  EXPECT_FALSE(delegate->applicationShouldHandleReopen(false));
  ASSERT_EQ(hubs.size(), 1u);
  EXPECT_EQ(hubs[0]->selection().current(), HubSection::home);
  log.clear();
  EXPECT_FALSE(delegate->applicationShouldHandleReopen(true));
  EXPECT_TRUE(effects("hub.show").empty());
  delegate->openHub(HubSection::home);
  EXPECT_EQ(hubs.size(), 1u);  // one Hub, brought to the front again
}

TEST_F(AppDelegateTest, AccountItemOpensSettingsScrolledToTheAccount) {
  home.prefs().set("onboardingComplete", true);
  launch();
  tray.fake.pick(std::string(StatusMenuAction::openAccount));
  ASSERT_EQ(hubs.size(), 1u);
  EXPECT_EQ(hubs[0]->selection().current(), HubSection::settings);
  // The Hub is asked for settings as a whole, and this pending section tells the page where to
  // scroll.
  EXPECT_EQ(hubs[0]->selection().pendingSettingsSection(), SettingsSection::account);
}

TEST_F(AppDelegateTest, TerminateStopsTheServerThenTheWakeObservation) {
  launch();
  log.clear();
  delegate->applicationWillTerminate();
  // The exact list fixes the order: the assistant server goes down before the wake observation is
  // removed.
  EXPECT_THAT(log, ElementsAre("stopServer", "stopWake"));
}

// ---- presses ----

TEST_F(AppDelegateTest, HotkeyPressRunsThePipelineOnAWorkerAndReleasesTheGate) {
  home.prefs().set("onboardingComplete", true);
  launch();
  // Set before the press runs. It starts with "Allow" and a curly quote, so it qualifies as a hint
  // and is shown word for word.
  chromeNote = "Allow \u201cJavaScript\u201d in Chrome";
  ASSERT_TRUE(hotkeys.press("capture"));
  ASSERT_EQ(spawned.size(), 1u);
  // The hold is taken on the GUI thread as part of the press, before any work has run. That is
  // what lets a second press see that one is in progress.
  EXPECT_NE(gate.currentHold(), nullptr);
  runSpawnedPress();
  // Serves GUI hops that were still queued when the worker ended.
  executor.drain();
  EXPECT_EQ(gate.currentHold(), nullptr);
  ASSERT_EQ(pipelineInputs.size(), 1u);
  // Name and bundle identifier come from the application that was in front.
  EXPECT_EQ(pipelineInputs[0].frontmostName, "Editor");
  EXPECT_EQ(pipelineInputs[0].frontmostBundleID, "org.example.Editor");
  EXPECT_FALSE(tray.fake.items[StatusMenuIndex::chromeHint].hidden);
  EXPECT_EQ(tray.fake.items[StatusMenuIndex::chromeHint].title, *chromeNote);
}

TEST_F(AppDelegateTest, BusyPressFlashesThenWritesItsRow) {
  home.prefs().set("onboardingComplete", true);
  launch();
  // Its work is left unrun, so the hold stays taken and the next press is a busy one.
  hotkeys.press("capture");
  log.clear();
  hotkeys.press("capture");
  // The relay is warmed even for a press that turns out busy, and the warning shows before the row
  // is written.
  EXPECT_THAT(log, ElementsAre("warm", "image dialog-warning", "row busy"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].app, "Editor");
  EXPECT_EQ(rows[0].ts, clock.now());
  EXPECT_FALSE(rows[0].path.has_value());
  // Still the first press's work; the busy one spawned nothing.
  EXPECT_EQ(spawned.size(), 1u);
}

TEST_F(AppDelegateTest, TimeoutRowNamesTheApplicationFrontmostWhenItFires) {
  home.prefs().set("onboardingComplete", true);
  launch();
  delegate->captureNow();
  // The front application changes between press and timeout, which tells apart a name taken at the
  // press from one taken when the timer fires.
  workspace.setFrontmost(RunningApplication{"org.example.Later", "Later App", 7});
  log.clear();
  // Advances by the full hold time in one step, which fires the gate's timeout.
  scheduler.advance(Seconds(CaptureGate::kHoldTimeoutSeconds));
  // The timeout row is read from the timings file in the test home. It doesn't pass through the
  // history fake, so the log checked below has the warning image and no "row" line.
  std::ifstream file(paths::homePath("Library/Logs/Tarvo/timings.csv"));
  std::stringstream text;
  text << file.rdbuf();
  // The commas on both sides make this match a whole CSV field.
  EXPECT_THAT(text.str(), ::testing::HasSubstr(",Later App,"));
  EXPECT_THAT(text.str(), ::testing::HasSubstr("error:timeout"));
  EXPECT_THAT(log, ElementsAre("image dialog-warning"));
  // The late pipeline finds its hold gone: no Chrome hint refresh.
  chromeNote = "Allow \u201cJavaScript\u201d";
  // The worker finishes after its hold has already been given up, as a stuck capture would.
  runSpawnedPress();
  executor.drain();
  EXPECT_TRUE(tray.fake.items[StatusMenuIndex::chromeHint].hidden);
}

TEST_F(AppDelegateTest, AssistantFlashesDoNothingOnceTheDelegateIsGone) {
  launch();
  delegate.reset();
  // Cleared after the reset, so effects of the delegate's own end are not mistaken for a flash.
  log.clear();
  serverFlashSuccess();
  serverFlashWarning();
  EXPECT_TRUE(log.empty());
}

// ---- paste-last ----

pasteboard::Item textItem(const std::string& text) {
  // One item with a single type, the way a plain text copy from another application looks.
  return pasteboard::Item{{{std::string(pasteboard::kPlainText), Bytes(text.begin(), text.end())}}};
}

TEST_F(AppDelegateTest, PasteLastOrderOfEffects) {
  home.prefs().set("onboardingComplete", true);
  launch();
  // Gives the clipboard something to restore. Putting it there is not recorded in board.calls().
  board.replaceByOtherApplication({textItem("before")});
  lastText = "The block";
  // Runs at the moment the keystroke is posted, so it records what a target would receive. Raising
  // the fetch count stands for the target reading the clipboard, which ends the serving after the
  // minimum wait.
  keys.onPost = [this] {
    log.push_back("ctrl+v with " + board.string());
    fetches.count += 1;
  };
  log.clear();
  tarvo::testing::LogCapture trail(tarvo::log::bit(tarvo::log::Category::app));
  delegate->pasteLast();
  EXPECT_EQ(trail.all(), "");
  // The row is written before the success flash, the reverse of the busy press. The pasted text
  // carries the attribution line, and the success picture has the same theme name as the launch
  // one.
  EXPECT_THAT(log, ElementsAre("ctrl+v with The block\n\nFrom Tarvo AI.", "row paste", "image view-visible"));
  // The snapshot has to come before the first write, or there would be nothing to put back. The
  // second write is the restore, after a single 0.15 s serve because the fetch had been seen.
  EXPECT_THAT(board.calls(), ElementsAre("snapshot", "writeItems 1", "serve 0.150000", "writeItems 1"));
  EXPECT_EQ(board.string(), "before");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].app, "Editor");
  // Permission to post is asked for first, so a refusal can stop the paste before the clipboard
  // changes.
  EXPECT_EQ(keys.log, (std::vector<std::string>{"canPostEvents", "postPaste"}));
}

TEST_F(AppDelegateTest, PasteLastCarriesTheTransientMarkers) {
  launch();
  lastText = "x";
  std::vector<pasteboard::Item> seen;
  // Copied during the post, because the clipboard has been restored by the time pasteLast()
  // returns.
  keys.onPost = [&] { seen = board.items(); };
  delegate->pasteLast();
  ASSERT_EQ(seen.size(), 1u);
  std::vector<std::string> types;
  for (const auto& [type, bytes] : seen[0].types) types.push_back(type);
  EXPECT_THAT(types, ElementsAre(std::string(pasteboard::kPlainText), std::string(pasteboard::kTransientType),
                                 std::string(pasteboard::kPasswordManagerHint)));
}

TEST_F(AppDelegateTest, PasteLastKeepsServingUntilTheTargetFetchedAtMostASecond) {
  launch();
  lastText = "x";
  tarvo::testing::LogCapture trail(tarvo::log::bit(tarvo::log::Category::app));
  // The fetch count never rises, so the wait runs to its upper bound.
  delegate->pasteLast();  // nobody fetches
  // The row cannot tell; the trail does.
  EXPECT_EQ(trail.all(), "tarvo.app: paste-last: no application fetched the text\n");
  // After the first 0.15 s there are 0.85 s left. At 0.02 s a step that is 42.5, so 43 steps are
  // needed, and with the first serve the count is 44.
  const auto calls = board.calls();
  const auto serves =
      std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c.starts_with("serve"); });
  // 0.15 s, then 0.02 s steps up to 1 s in all.
  EXPECT_EQ(serves, 1 + 43);
  // The keystroke was posted, so the row still counts it as a paste even though nobody fetched.
  EXPECT_EQ(rows.back().status, "paste");
}

TEST_F(AppDelegateTest, PasteLastRestoresOnlyWhatIsStillOurs) {
  launch();
  lastText = "x";
  // Another application takes the clipboard over during the paste. Restoring the snapshot now
  // would destroy what the user has just copied.
  keys.onPost = [&] { board.replaceByOtherApplication({textItem("copied meanwhile")}); };
  delegate->pasteLast();
  EXPECT_EQ(board.string(), "copied meanwhile");
}

TEST_F(AppDelegateTest, EmptyClipboardIsEmptyAgainAfterwards) {
  launch();
  lastText = "x";
  // The clipboard started empty, so restoring means clearing it; the pasted text must not stay
  // behind.
  delegate->pasteLast();
  EXPECT_TRUE(board.items().empty());
}

// One way for paste-last to fail, with the row status it must leave.
struct PasteFailureCase {
  std::string name;
  // Whether keystrokes may be posted at all, asked before anything else happens.
  bool access;
  // What posting the keystroke reports once access was granted.
  keys::PostOutcome outcome;
  bool hasText;
  bool failWrites;
  std::string status;
  // False when the failure must be found before the clipboard is even read.
  bool boardTouched;
};

class PasteFailureTest : public AppDelegateTest, public ::testing::WithParamInterface<PasteFailureCase> {};

TEST_P(PasteFailureTest, WritesItsStatusAndFlashesTheWarning) {
  const auto& c = GetParam();
  launch();
  board.replaceByOtherApplication({textItem("before")});
  keys.access = c.access;
  keys.outcome = c.outcome;
  if (c.hasText) lastText = "x";
  // Switched on after "before" is in place, so it is the delegate's own write that fails.
  board.setFailWrites(c.failWrites);
  log.clear();
  delegate->pasteLast();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, c.status);
  EXPECT_EQ(log.back(), "image dialog-warning");
  if (!c.boardTouched) {
    // No snapshot and no write: a paste that can't go ahead must not disturb the clipboard.
    EXPECT_TRUE(board.calls().empty());
    EXPECT_EQ(board.string(), "before");
  }
  // The text was already on the clipboard when the keystroke failed, so the old contents have to
  // be put back here as well.
  if (c.outcome == keys::PostOutcome::failed) {
    EXPECT_EQ(board.string(), "before");  // restored
  }
}

// "noAccess" and "eventsNotPosted" end in the same status but differ in how far they got: the
// first stops before the clipboard, the second after writing to it.
INSTANTIATE_TEST_SUITE_P(
    Statuses, PasteFailureTest,
    ::testing::Values(PasteFailureCase{"noAccess", false, keys::PostOutcome::posted, true, false,
                                       "paste:noaccess", false},
                      PasteFailureCase{"noCapture", true, keys::PostOutcome::posted, false, false,
                                       "paste:nocapture", false},
                      PasteFailureCase{"pasteboardFailed", true, keys::PostOutcome::posted, true, true,
                                       "paste:pasteboardfailed", true},
                      PasteFailureCase{"eventsNotPosted", true, keys::PostOutcome::failed, true, false,
                                       "paste:noaccess", true}),
    [](const auto& info) { return info.param.name; });

// Fills in the two fields the retention cases depend on, the age and the text.
SavedCapture savedAt(Date when, std::string body) {
  SavedCapture capture;
  capture.timestamp = when;
  capture.body = std::move(body);
  return capture;
}

// Whether paste-last takes the newest saved capture or the text in memory depends on the retention
// setting and the capture's age.
struct RetentionCase {
  std::string name;
  // None leaves the setting unstored, so the case runs on the default.
  std::optional<std::string> retention;
  int savedHoursAgo;
  // The text remembered in this run, used when no saved capture qualifies.
  std::optional<std::string> memory;
  std::optional<std::string> pasted;  // none: "paste:nocapture"
};

class PasteRetentionTest : public AppDelegateTest, public ::testing::WithParamInterface<RetentionCase> {};

TEST_P(PasteRetentionTest, PicksTheText) {
  const auto& c = GetParam();
  launch();
  // Stored after launch, so the setting must be read when the paste happens and not kept from the
  // start.
  if (c.retention) home.prefs().set("captureRetention", *c.retention);
  saved = {savedAt(clock.now() - std::chrono::hours(c.savedHoursAgo), "saved body")};
  lastText = c.memory;
  std::string pasted;
  keys.onPost = [&] { pasted = board.string(); };
  delegate->pasteLast();
  if (c.pasted) {
    EXPECT_EQ(pasted, *c.pasted + "\n\nFrom Tarvo AI.");
  } else {
    EXPECT_EQ(rows.back().status, "paste:nocapture");
  }
}

// A saved capture inside its window beats memory: 23 hours under "24h", or 6 * 24 = 144 hours
// under "7d", which allows 168. At 25 hours it is too old and memory is used, or nothing if memory
// is empty. "off" ignores even a capture one hour old.
INSTANTIATE_TEST_SUITE_P(
    Windows, PasteRetentionTest,
    ::testing::Values(RetentionCase{"offUsesMemory", "off", 1, "memory", "memory"},
                      RetentionCase{"dayFresh", "24h", 23, "memory", "saved body"},
                      RetentionCase{"dayStale", std::nullopt, 25, "memory", "memory"},
                      RetentionCase{"dayStaleNothing", "24h", 25, std::nullopt, std::nullopt},
                      RetentionCase{"weekSixDays", "7d", 6 * 24, std::nullopt, "saved body"}),
    [](const auto& info) { return info.param.name; });

// ---- sign-in return URLs ----

const std::string kCode = std::string(43, 'a');

// One delivery of URLs with what it must cause: calls in the log, results posted to observers and
// messages in the tray.
struct URLCase {
  std::string name;
  std::vector<std::string> urls;
  // What the lookup of a pending sign-in returns; none leaves the fake's default, for cases that
  // never look it up.
  std::optional<PendingLoad> pending;
  // What the fake gives back from handling a code.
  SignInReturnResult handled;
  std::vector<std::string> calls;
  std::vector<SignInReturnResult> posted;
  std::vector<std::string> told = {};  // tray messages
};

// The fake tray joins title and text with a colon, so the expected message starts with the title.
const std::string kToldToSignInAgain =
    "Tarvo AI: The browser finished a sign-in that Tarvo AI was no longer waiting for. Start the sign-in "
    "again.";

class URLHandlingTest : public AppDelegateTest, public ::testing::WithParamInterface<URLCase> {};

TEST_P(URLHandlingTest, PostsWhatTheReturnGives) {
  const auto& c = GetParam();
  launch();
  if (c.pending) pending = *c.pending;
  returnResult = c.handled;
  std::vector<SignInReturnResult> posted;
  // The result travels as std::any. The helper gives a pointer, and an object of another type is
  // skipped rather than counted.
  center.addObserver(kSignInReturnedNotification, [&](const std::any& object) {
    if (auto* result = NotificationCenter::object<SignInReturnResult>(object)) posted.push_back(*result);
  });
  log.clear();
  // Messages shown during launch would otherwise be compared with the case's own.
  tray.fake.messages.clear();
  delegate->handleOpenedURLs(c.urls);
  EXPECT_TRUE(posted.empty());  // posted on the GUI thread's next turn
  EXPECT_TRUE(tray.fake.messages.empty());
  executor.drain();
  EXPECT_EQ(log, c.calls);
  EXPECT_EQ(posted, c.posted);
  EXPECT_EQ(tray.fake.messages, c.told);
}

PendingSignIn somePending() {
  return PendingSignIn{};
}

// A code goes straight to handleReturn, and an ignored result is not posted. Tokens and errors
// first load the pending sign-in: none there means a tray message, a pending or unreadable one
// means a posted failure. Another scheme or an https address does nothing. In "several" the URLs
// are worked through in order, and the failing codes post one result each.
INSTANTIATE_TEST_SUITE_P(
    Table, URLHandlingTest,
    ::testing::Values(URLCase{"code",
                              {"tarvoai://auth?code=" + kCode},
                              std::nullopt,
                              SignInReturnResult::signedIn(RelayMe{}),
                              {"handleReturn " + kCode},
                              {SignInReturnResult::signedIn(RelayMe{})}},
                      URLCase{"ignoredCode",
                              {"tarvoai://auth?code=" + kCode},
                              std::nullopt,
                              SignInReturnResult::ignored(),
                              {"handleReturn " + kCode},
                              {}},
                      // A browser sign-in's return that no run waits for any more: nothing is
                      // adopted, and the person is told to start again.
                      URLCase{"lateBrowserReturn",
                              {"tarvoai://auth?refreshToken=r&accessToken=a&deviceId=d&state=s"},
                              PendingLoad::none(),
                              {},
                              {"loadPending"},
                              {},
                              {kToldToSignInAgain}},
                      URLCase{"lateBrowserError",
                              {"tarvoai://auth?error=access_denied"},
                              PendingLoad::none(),
                              {},
                              {"loadPending"},
                              {},
                              {kToldToSignInAgain}},
                      URLCase{"tokensWithPending",
                              {"tarvoai://auth?refreshToken=r&accessToken=a&deviceId=d"},
                              PendingLoad::pending(somePending()),
                              {},
                              {"loadPending"},
                              {SignInReturnResult::failed("Sign-in didn't work. Try again.")}},
                      URLCase{"tokensUnreadable",
                              {"tarvoai://auth?refreshToken=r&accessToken=a&deviceId=d"},
                              PendingLoad::unreadable(-25308),
                              {},
                              {"loadPending"},
                              {SignInReturnResult::failed("Couldn't check the keyring. Try again.")}},
                      URLCase{"errorWithPending",
                              {"tarvoai://auth?error=access_denied"},
                              PendingLoad::pending(somePending()),
                              {},
                              {"loadPending"},
                              {SignInReturnResult::failed(webSignInErrorMessage("access_denied"))}},
                      URLCase{"foreign",
                              {"https://example.com/auth?code=" + kCode, "other://auth?code=" + kCode},
                              std::nullopt,
                              SignInReturnResult::signedIn(RelayMe{}),
                              {},
                              {}},
                      URLCase{"several",
                              {"tarvoai://auth?code=" + kCode, "tarvoai://auth?error=x",
                               "tarvoai://auth?code=" + kCode},
                              PendingLoad::none(),
                              SignInReturnResult::failed("no"),
                              {"handleReturn " + kCode, "loadPending", "handleReturn " + kCode},
                              {SignInReturnResult::failed("no"), SignInReturnResult::failed("no")},
                              {kToldToSignInAgain}}),
    [](const auto& info) { return info.param.name; });

TEST_F(AppDelegateTest, AWaitingBrowserSignInGetsItsReturnBeforeTheOrdinaryHandler) {
  launch();
  // With nothing pending, tokens or an error would normally bring the message to start again, so
  // its absence below is down to the waiting sign-in.
  pending = PendingLoad::none();
  struct Case {
    std::string url;
    bool takes;  // what the waiting sign-in answers when asked
    // URLs the waiting sign-in was asked about.
    std::vector<std::string> offered;
    // Log lines of the ordinary handling, empty when the waiting sign-in took the URL.
    std::vector<std::string> ordinary;
  };
  const std::string tokens = "tarvoai://auth?refreshToken=r&accessToken=a&deviceId=d";
  const std::vector<Case> cases = {
      {tokens, true, {tokens}, {}},
      {"tarvoai://auth?error=access_denied", true, {"tarvoai://auth?error=access_denied"}, {}},
      // Declined (not its own return, say): the ordinary handling goes on, and the person, whose
      // screen still waits, is not told to start again.
      {tokens, false, {tokens}, {"loadPending"}},
      // An e-mailed link's code is never offered to a browser sign-in.
      {"tarvoai://auth?code=" + kCode, true, {}, {"handleReturn " + kCode}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> offered;
    // The callback refers to this round's offered and c, so it has to be removed before the round
    // ends. A leftover one would also be offered the next round's URL.
    const auto ticket = WaitingWebSignIns::add([&](const std::string& url) {
      offered.push_back(url);
      return c.takes;
    });
    log.clear();
    delegate->handleOpenedURLs({c.url});
    executor.drain();
    WaitingWebSignIns::remove(ticket);
    EXPECT_EQ(offered, c.offered) << c.url;
    EXPECT_EQ(log, c.ordinary) << c.url;
    // This includes the declined tokens, which do reach loadPending and find nothing.
    EXPECT_TRUE(tray.fake.messages.empty()) << c.url;
  }
}

// ---- a settings file that could not be read ----

struct TroubleCase {
  std::string name;
  // What the preferences report: the kind, the file, the name tried for setting it aside and, for
  // a refused rename, the error number.
  PreferenceTrouble trouble;
  std::string told;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const TroubleCase& c, std::ostream* os) {
  *os << c.name;
}

class PreferencesTroubleTest : public AppDelegateTest, public ::testing::WithParamInterface<TroubleCase> {};

TEST_P(PreferencesTroubleTest, IsToldOncePerRun) {
  const auto& c = GetParam();
  // Met by the start-up's first write, before the delegate was made.
  home.prefs().reportTrouble(c.trouble);
  launch();
  // Launch leaves the telling queued, so clearing here drops other messages but not the one under
  // test.
  tray.fake.messages.clear();
  executor.drain();
  // Later, another file put in its place is kept aside too; the person has been told.
  home.prefs().reportTrouble(
      {PreferenceTrouble::Kind::keptAside, c.trouble.file, c.trouble.file + ".unreadable-2"});
  // Gives the second report its chance to be told; without this turn the check for a single
  // message would prove nothing.
  executor.drain();
  EXPECT_THAT(tray.fake.messages, ElementsAre("Tarvo AI: " + c.told));
  EXPECT_THAT(tray.fake.messageKinds, ElementsAre(statusitem::MessageKind::warning));
}

// Used as text in reports and expected messages; no file is opened at this path.
const std::string kPrefsFile = "/home/ada/Library/Preferences/com.tarvoai.mac.json";
const std::string kStartedWithDefaults =
    "Tarvo AI couldn't read its settings file, so it started with default settings";

// A file set aside is reported with its new name. When it can't be moved, the reason in brackets
// depends on the error number: with none, the message says the names ran out and gives the last
// one without its directory; with EROFS it gives the system's text for that error.
INSTANTIATE_TEST_SUITE_P(
    Table, PreferencesTroubleTest,
    ::testing::Values(
        TroubleCase{"keptAside",
                    {PreferenceTrouble::Kind::keptAside, kPrefsFile, kPrefsFile + ".unreadable"},
                    kStartedWithDefaults + ". The file was kept as " + kPrefsFile + ".unreadable."},
        TroubleCase{"everyNameTaken",
                    {PreferenceTrouble::Kind::cannotSave, kPrefsFile, kPrefsFile + ".unreadable-1000"},
                    kStartedWithDefaults + ", and it can't save settings: " + kPrefsFile +
                        " couldn't be moved aside (every name up to com.tarvoai.mac.json.unreadable-1000 is "
                        "taken). Changes last only until Tarvo AI quits."},
        TroubleCase{"renameRefused",
                    {PreferenceTrouble::Kind::cannotSave, kPrefsFile, kPrefsFile + ".unreadable", EROFS},
                    kStartedWithDefaults + ", and it can't save settings: " + kPrefsFile +
                        " couldn't be moved aside (Read-only file system). Changes last only until Tarvo AI "
                        "quits."}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

TEST(HotkeyManagerTest, EachShortcutCallsOnlyItsHandlerAndTakenOnesAreReported) {
  testing::TestHome home;
  MigrationPlan::disableForTests();
  hotkeys::FakeGlobalHotkeys hotkeys;
  // Taken keys go by key name, "semicolon", while the problem text further down shows the
  // character itself.
  hotkeys.taken.insert("Super+semicolon");
  HotkeyManager manager(hotkeys, [&]() -> PreferenceDomain& { return home.prefs(); });
  // The shortcut already answers before sync() is called, so a press can arrive while onFire is
  // still empty and must be ignored.
  EXPECT_TRUE(hotkeys.press("capture"));  // before the handlers are set: nothing happens
  int fired = 0, pasted = 0;
  std::vector<std::string> problems;
  manager.onFire = [&] { ++fired; };
  manager.onPasteLast = [&] { ++pasted; };
  manager.onProblem = [&](hotkeys::HotkeyName name, const hotkeys::Shortcut& s,
                          hotkeys::GrabOutcome outcome) {
    problems.push_back(std::string(hotkeys::identifier(name)) + " " + s.displayText() + " " +
                       std::string(hotkeys::describe(outcome)));
  };
  manager.sync();
  // The second sync meets the same taken shortcut but must not report it again; the list below has
  // one entry.
  manager.sync();
  hotkeys.press("capture");
  // The press made before the handlers were set is not made up for later.
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(pasted, 0);
  EXPECT_EQ(problems, (std::vector<std::string>{"pasteLast Super+; shortcut taken"}));
  // The outcome can still be asked for after the report, which is how settings can show a shortcut
  // as taken.
  EXPECT_EQ(manager.outcome(hotkeys::HotkeyName::pasteLast), hotkeys::GrabOutcome::taken);
}

}  // namespace
}  // namespace tarvo
