/*
 * Owns one fake for each service and lends them all out through services(), which returns a bundle
 * of references. A test sets fields on the fakes, builds its page from the bundle, then reads the
 * counters and recorded calls. The fakes keep plain, unsynchronized state; the default background
 * runner executes each job on the calling thread, so those counters are up to date as soon as run
 * returns. A test that moves jobs to another thread must do its own synchronizing.
 */
#pragma once
// The Hub's services over fakes, for page tests and the screenshot gallery: every member is a
// fake a test may adjust before it builds a page. Nothing reaches the desktop or the real home
// folder. Header-only.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/UpdateChecking.h"
#include "platform/fileevents/FakeFileEvents.h"
#include "platform/loginitem/LoginItem.h"
#include "platform/pasteboard/FakePasteboard.h"
#include "platform/prefs/FakePreferences.h"
#include "support/Clock.h"
#include "support/ManualExecutor.h"
#include "support/NotificationCenter.h"
#include "support/Scheduler.h"
#include "ui/settings/FakeShortcutControls.h"
#include "ui/signin/SignInEnvironment.h"
#include "ui/state/HubServices.h"
#include "ui/state/HubWindowEvents.h"
#include "ui/testing/FakeBackgroundWork.h"

namespace tarvo::testing {

// Requests and pane openings are only recorded; they never change an answer. To play a user
// granting access, the test sets trusted or screenGranted itself after the request.
struct FakeDesktopPermissions final : DesktopPermissions {
  bool trusted = false;
  // Counts reads of the trust state, so a test can tell whether a page polled again even when the
  // answer stayed the same.
  int trustReads = 0;
  bool screenGranted = true;
  bool screenRecordingPane = false;
  bool automationPane = false;
  ChromeJSCheckResult checkResult = ChromeJSCheckResult::allowed();
  // Counted apart from calls, so checking Chrome leaves the recorded order of requests and panes
  // untouched.
  int checks = 0;
  // "requestAccessibility", "accessibilityPane", "requestScreenRecording", "screenRecordingPane",
  // "automationPane", in order.
  std::vector<std::string> calls;

  bool accessibilityTrusted() override {
    ++trustReads;
    return trusted;
  }
  void requestAccessibility() override { calls.push_back("requestAccessibility"); }
  void openAccessibilityPane() override { calls.push_back("accessibilityPane"); }
  bool screenRecordingGranted() override { return screenGranted; }
  void requestScreenRecording() override { calls.push_back("requestScreenRecording"); }
  bool hasScreenRecordingPane() override { return screenRecordingPane; }
  void openScreenRecordingPane() override { calls.push_back("screenRecordingPane"); }
  bool hasAutomationPane() override { return automationPane; }
  void openAutomationPane() override { calls.push_back("automationPane"); }
  ChromeJSCheckResult checkChrome() override {
    ++checks;
    return checkResult;
  }
};

// Shows no sheet unless the test gives a presenter.
struct FakePermissionCards final : PermissionCards {
  std::function<SheetOverlay*(QWidget*, PermissionCard, std::function<void()>)> presenter;
  SheetOverlay* present(QWidget* host, PermissionCard card, std::function<void()> onClose) override {
    // Without a presenter the result is null and onClose is dropped unrun, so a test that waits
    // for the card's closing must supply one.
    return presenter ? presenter(host, card, std::move(onClose)) : nullptr;
  }
};

struct FakeHomeSources final : HomeSources {
  // Starts signed out; the same value is returned on each load until the test replaces it.
  SessionLoad session = SessionLoad::signedOut();
  int sessionLoads = 0;
  int launchRefreshes = 0;
  bool imageReading = true;
  std::optional<std::string> capture = "Super+'";
  std::optional<std::string> paste = "Super+;";
  std::optional<CaptureStore::PruneNotice> prune;
  std::optional<RelayCause> cause;
  // None unless a test gives them.
  std::filesystem::path log;
  std::filesystem::path captures;

  SessionLoad sessionLoad() override {
    ++sessionLoads;
    return session;
  }
  // Only counts. The session stays as set, so a refresh that should change the account needs the
  // test to change session too.
  void launchRefresh() override { ++launchRefreshes; }
  bool imageReadingEnabled() override { return imageReading; }
  std::optional<std::string> captureShortcut() override { return capture; }
  std::optional<std::string> pasteShortcut() override { return paste; }
  std::optional<CaptureStore::PruneNotice> pruneNotice() override { return prune; }
  std::optional<RelayCause> lastPressCause() override { return cause; }
  // Fixed, so that times formatted from it do not depend on the machine running the test.
  std::string timeZoneId() override { return "UTC"; }
  std::filesystem::path timingsLog() override { return log; }
  std::filesystem::path capturesFolder() override { return captures; }
};

struct FakeSettingsSources final : SettingsSources {
  std::filesystem::path log;
  // Independent of log: pointing log at a file does not change this figure.
  std::optional<std::int64_t> p90Figure = 812;
  std::string version = "Version 1.0.0 (abc1234)";
  std::function<QWidget*(const HubServices&)> assistants;

  std::filesystem::path timingsLog() override { return log; }
  std::optional<std::int64_t> p90() override { return p90Figure; }
  std::string versionLabel() override { return version; }
  QWidget* makeAssistants(const HubServices& services) override {
    // Null is a permitted answer here and leaves the Assistants section empty.
    return assistants ? assistants(services) : nullptr;
  }
};

struct FakeHelpSources final : HelpSources {
  std::optional<std::string> guide;
  // A function rather than a string, so a test can count the calls or change the report between
  // them. It must not be set empty, since it is called without a check.
  std::function<std::string()> diagnostics = [] { return std::string(); };
  int quits = 0;

  std::optional<std::string> guideText() override { return guide; }
  std::string collectDiagnostics() override { return diagnostics(); }
  void quit() override { ++quits; }
};

// start always succeeds and does not consult configured, so the two flags can be set in any
// combination. Whether a check is possible follows started alone, and checkForUpdates counts even
// before start.
struct FakeUpdater final : UpdateChecking {
  bool isStarted() const override { return started; }
  bool isConfigured() const override { return configured; }
  bool canCheckForUpdates() const override { return started; }
  void start() override { started = true; }
  void checkForUpdates() override { ++checks; }
  bool started = false;
  bool configured = true;
  int checks = 0;
};

struct FakeHubServices {
  ManualScheduler scheduler;
  ManualExecutor main;
  ManualClock clock;
  // Shared, so that a test may keep it beyond these services.
  std::shared_ptr<FakePreferenceDomain> preferences = std::make_shared<FakePreferenceDomain>();
  // A centre of its own, so posts in one test do not reach observers registered on the shared
  // default one.
  NotificationCenter notifications;
  HubWindowEvents hubWindow;
  pasteboard::FakePasteboard pasteboard;
  FakeFileEvents fileEvents;
  FakeUpdater updater;
  FakeShortcutControls shortcuts;
  loginitem::FakeLoginItem loginItem;
  SignInEnvironment signIn;
  FakeBackgroundWork background;
  FakeDesktopPermissions permissions;
  FakePermissionCards cards;
  FakeHomeSources home;
  FakeSettingsSources settings;
  FakeHelpSources help;

  // The bundle borrows, so this struct must stay in place and outlive each page built from it; a
  // bundle taken before a copy still refers to the original. preferences is dereferenced at this
  // moment: pointing it at another domain later does not redirect bundles already handed out.
  HubServices services() {
    return HubServices{.scheduler = scheduler,
                       .main = main,
                       .clock = clock,
                       .preferences = *preferences,
                       .notifications = notifications,
                       .hubWindow = hubWindow,
                       .pasteboard = pasteboard,
                       .fileEvents = fileEvents,
                       .updater = updater,
                       .shortcuts = shortcuts,
                       .loginItem = loginItem,
                       .signIn = signIn,
                       .background = background,
                       .permissions = permissions,
                       .cards = cards,
                       .home = home,
                       .settings = settings,
                       .help = help};
  }
};

}  // namespace tarvo::testing
