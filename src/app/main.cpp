// tarvo-ai: the composition root. Builds the Linux backends, hands them to the delegate and runs
// the Qt event loop. A second start hands its URLs (or a re-open) to the running instance.
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "account/RelayWarmer.h"
#include "account/SessionManager.h"
#include "app/AppDelegate.h"
#include "app/DesktopApplicationService.h"
#include "app/FeedUpdater.h"
#include "app/HubPages.h"
#include "app/InstanceChannel.h"
#include "app/LaunchArguments.h"
#include "app/LiveWindowServices.h"
#include "app/QtLogging.h"
#include "app/QuitSignals.h"
#include "app/StatusMenuLines.h"
#include "app/Windows.h"
#include "app/WorkspaceActivationNotifier.h"
#include "assistants/MCPServerController.h"
#include "capture/AXCapture.h"
#include "capture/CaptureGate.h"
#include "capture/ChromeCapture.h"
#include "capture/ClipboardOutput.h"
#include "capture/ScreenshotCapture.h"
#include "core/LastCapture.h"
#include "history/CaptureStore.h"
#include "migration/MigrationPlan.h"
#include "platform/ax/linux/AtspiAccessibility.h"
#include "platform/chrome/linux/DevToolsScriptRunner.h"
#include "platform/executor/linux/QtMainExecutor.h"
#include "platform/executor/linux/QtScheduler.h"
#include "platform/hotkeys/linux/X11GlobalHotkeys.h"
#include "platform/keys/linux/QtClipboardFetchCounter.h"
#include "platform/keys/linux/XTestKeyPoster.h"
#include "platform/pasteboard/linux/QtPasteboard.h"
#include "platform/prefs/Preferences.h"
#include "platform/screen/linux/X11Screen.h"
#include "platform/secrets/linux/LibsecretStore.h"
#include "platform/statusitem/linux/TrayStatusItem.h"
#include "platform/workspace/linux/LogindWakeNotifier.h"
#include "platform/workspace/linux/X11Workspace.h"
#include "relay/Framer.h"
#include "relay/RelayTransport.h"
#include "support/Clock.h"
#include "support/NotificationCenter.h"
#include "support/SerialWorker.h"
#include "ui/shared/theme/AppIcon.h"
#include "ui/shared/theme/AppearancePalette.h"

using namespace tarvo;

namespace {

// The D-Bus service file's Exec line carries it.
constexpr std::string_view kBusActivatedFlag = "--bus-activated";

// What the delegate and the workers reach by reference. Made once and never destroyed: a capture
// press or an assistant request may still run on a worker when main returns. The executor is
// closed at quit, so such a worker stays parked at its next hop to the GUI thread, and nothing it
// holds goes away under it.
struct Resident {
  Resident(QtMainExecutor& executor, PreferenceDomain& preferences)
      : scheduler(executor),
        hotkeys(executor),
        accountMirror([] { return homeSessionLoad(); },
                      [&preferences] { return preferences.boolOr("signedOutNoticePending", false); },
                      executor, [](std::function<void()> work) { std::thread(std::move(work)).detach(); }) {}
  QtScheduler scheduler;
  hotkeys::X11GlobalHotkeys hotkeys;
  keys::XTestKeyPoster keyPoster;
  keys::QtClipboardFetchCounter fetches;
  statusitem::TrayStatusItem tray;
  SerialWorker sessionWorker;
  // The status menu's account line: the stored session and the relay's sign-out notice.
  AccountMirror accountMirror;
  std::vector<MainMenuSection> mainMenu = mainMenuModel();
  std::shared_ptr<AppDelegate> delegate;
};

struct LivePress final : PressSources {
  std::unique_ptr<ChromeCapture> chrome;
  std::unique_ptr<AXCapture> accessibility;
  std::unique_ptr<ScreenshotCapture> screenshot;
  std::shared_ptr<Framer> framer;
  std::unique_ptr<PasteboardClipboardTarget> clipboard;
};

// The answer to "Check for Updates…"; scheduled checks go to the tray through the delegate.
void presentUpdate(const UpdateCheckResult& result) {
  QMessageBox box;
  box.setWindowTitle(QStringLiteral("Tarvo AI"));
  switch (result.kind) {
    case UpdateCheckResult::Kind::available: {
      box.setText(QString::fromStdString(updateAvailableText(result.entry.version)));
      QPushButton* open = box.addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
      box.addButton(QMessageBox::Close);
      box.exec();
      if (box.clickedButton() == static_cast<QAbstractButton*>(open))
        QDesktopServices::openUrl(QUrl(QString::fromStdString(result.entry.url)));
      return;
    }
    case UpdateCheckResult::Kind::upToDate:
      box.setText(QStringLiteral("You're up to date."));
      break;
    case UpdateCheckResult::Kind::failed:
      box.setText(QStringLiteral("Couldn't check for updates. Try again later."));
      break;
  }
  box.exec();
}

// ---- the delegate's seams, live ----

class LiveShell final : public AppShell {
 public:
  LiveShell(Resident& resident, HubBackends backends, MainExecutor& main, PreferenceDomain& preferences,
            std::shared_ptr<SessionManager> sessions)
      : resident_(resident),
        windows_(std::move(backends), main, resident.scheduler, resident.accountMirror, preferences,
                 std::move(sessions)) {}
  void attachDelegate(std::weak_ptr<AppDelegate> delegate) { windows_.attachDelegate(std::move(delegate)); }
  std::unique_ptr<HubWindow> makeHub() override {
    const HubServices services = windows_.hub();
    return makeHubWindow(resident_.mainMenu, services.hubWindow, hubPageFactory(services));
  }
  std::unique_ptr<OnboardingWindow> makeOnboarding() override {
    return makeOnboardingWindow(resident_.mainMenu, windows_.onboarding());
  }
  // Linux has no Dock: the delegate records the policy, and each window raises itself when shown.
  void activateApplication() override {}
  void applyActivationPolicy(ActivationPolicy) override {}
  void installMainMenu(const std::vector<MainMenuSection>& model) override { resident_.mainMenu = model; }
  void showUpdateDialog(const UpdateCheckResult& result) override { presentUpdate(result); }
  void openURL(const std::string& url) override {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
  }
  void quit() override { QApplication::quit(); }

 private:
  Resident& resident_;
  LiveWindowServices windows_;
};

class LiveAssistantServer final : public AssistantServer {
 public:
  LiveAssistantServer(MCPServerEnvironment::Services live, Resident& resident, PreferenceDomain& preferences)
      : live_(std::move(live)), resident_(resident), preferences_(preferences) {}
  void start(std::function<void()> onFlashSuccess, std::function<void()> onFlashWarning) override {
    MCPServerEnvironment::Services live = live_;
    live.hotkeyDescription = [resident = &resident_]() -> std::optional<std::string> {
      if (!resident->delegate) return std::nullopt;
      auto shortcut = resident->delegate->hotkeyManager().shortcut(hotkeys::HotkeyName::capture);
      return shortcut ? std::optional(shortcut->displayText()) : std::nullopt;
    };
    MCPServerController::shared().start(MCPServerEnvironment::live(live, preferences_), preferences_,
                                        std::move(onFlashSuccess), std::move(onFlashWarning));
  }
  void stop() override { MCPServerController::shared().stop(); }

 private:
  MCPServerEnvironment::Services live_;
  Resident& resident_;
  PreferenceDomain& preferences_;
};

class LiveRelayWarming final : public RelayWarming {
 public:
  LiveRelayWarming(RelayWarmer& warmer, std::shared_ptr<LogindWakeNotifier> wake)
      : warmer_(warmer), wake_(std::move(wake)) {}
  void startObservingWake() override { warmer_.startObservingWake(wake_); }
  void stopObservingWake() override { warmer_.stopObservingWake(); }
  void warmSoon() override { warmer_.warmSoon(); }

 private:
  RelayWarmer& warmer_;
  std::shared_ptr<LogindWakeNotifier> wake_;
};

class LiveCaptureHistory final : public CaptureHistory {
 public:
  LiveCaptureHistory(PreferenceDomain& preferences, MainExecutor& main)
      : preferences_(preferences), main_(main) {}
  void prune(Date now) override { CaptureStore::prune(preferences_, now); }
  void appendRow(const TimingRow& row) override { TimingRow::appendToTimingsFile(row); }
  std::optional<SavedCapture> newestSavedCapture() override { return CaptureStore::newest(); }
  std::optional<std::string> lastCaptureText() override { return lastCapture::text(); }
  void readLastCaptureLine(std::function<void(std::string)> land) override {
    lineReader_.enqueue([&main = main_, land = std::move(land)] {
      std::string line = MenuStatus::lastCaptureLine(TimingRow::timingsFile(), Clock::system().now());
      main.post([land, line = std::move(line)] { land(line); });
    });
  }

 private:
  PreferenceDomain& preferences_;
  MainExecutor& main_;
  // One read at a time: a log with no capture near its end is read far back.
  SerialWorker lineReader_;
};

class LiveSignInReturns final : public SignInReturns {
 public:
  LiveSignInReturns(SerialWorker& worker, std::shared_ptr<SessionManager> sessions)
      : worker_(worker), sessions_(std::move(sessions)) {}
  void enqueue(std::function<void()> job) override { worker_.enqueue(std::move(job)); }
  std::optional<std::string> urlScheme() override { return appURLScheme(); }
  SignInReturnResult handleReturn(const std::string& code) override { return sessions_->handleReturn(code); }
  PendingLoad loadPending() override { return sessions_->loadPending(); }

 private:
  SerialWorker& worker_;
  std::shared_ptr<SessionManager> sessions_;
};

// The clock, the output mode and the screen permission as they are; rows go to the timings log.
class LivePressEnvironment final : public PressEnvironment {
 public:
  LivePressEnvironment(std::shared_ptr<screen::X11Screen> screen, PreferenceDomain& preferences)
      : screen_(std::move(screen)), preferences_(preferences) {}
  Date now() override { return Clock::system().now(); }
  bool keepOnly() override { return isKeepOnly(preferences_); }
  bool screenCapturePermitted() override { return screen_->preflightScreenCapture(); }
  void appendRow(const TimingRow& row) override { TimingRow::appendToTimingsFile(row); }
  PreferenceDomain& preferences() override { return preferences_; }

 private:
  std::shared_ptr<screen::X11Screen> screen_;
  PreferenceDomain& preferences_;
};

// The backends one press reads through.
struct PressBackends {
  std::shared_ptr<X11Workspace> workspace;
  std::shared_ptr<pasteboard::QtPasteboard> pasteboard;
  std::shared_ptr<screen::X11Screen> screen;
  std::shared_ptr<ax::AtspiAccessibility> accessibility;
  std::shared_ptr<chrome::DevToolsScriptRunner> chromeRunner;
  std::shared_ptr<CurlRelayTransport> relayTransport;
};

class LiveCapturePresses final : public CapturePresses {
 public:
  LiveCapturePresses(PressBackends backends, PreferenceDomain& preferences,
                     std::shared_ptr<SessionManager> sessions)
      : b_(std::move(backends)),
        preferences_(preferences),
        sessions_(std::move(sessions)),
        environment_(b_.screen, preferences) {}
  std::shared_ptr<PressSources> makePress() override {
    auto press = std::make_shared<LivePress>();
    press->chrome = std::make_unique<ChromeCapture>(b_.chromeRunner, *b_.workspace);
    press->accessibility = std::make_unique<AXCapture>(*b_.accessibility, *b_.workspace);
    press->screenshot = std::make_unique<ScreenshotCapture>(
        ScreenshotCapture::live(preferences_, ScreenServices{b_.screen, b_.accessibility, b_.workspace}));
    press->framer = std::make_shared<Framer>();
    press->framer->relayTransport = b_.relayTransport;
    press->framer->session = sessions_;
    press->clipboard = std::make_unique<PasteboardClipboardTarget>(*b_.pasteboard);
    CapturePipelineInputs& inputs = press->inputs;
    inputs.chromeSource = press->chrome.get();
    inputs.accessibilitySource = press->accessibility.get();
    inputs.screenshotSource = press->screenshot.get();
    inputs.framer = press->framer.get();
    inputs.userNameProvider = press->framer->userNameProvider;
    inputs.clipboard = press->clipboard.get();
    inputs.readScreensAsImages = ScreenshotCapture::imageReadingEnabled(preferences_);
    return press;
  }
  void spawn(std::function<void()> job) override { std::thread(std::move(job)).detach(); }
  TimingRow runPipeline(const CapturePipelineInputs& inputs) override {
    return CapturePipeline::run(inputs, environment_);
  }
  std::optional<std::string> chromeNote() override { return ChromeCapture::lastNote(); }

 private:
  PressBackends b_;
  PreferenceDomain& preferences_;
  std::shared_ptr<SessionManager> sessions_;
  LivePressEnvironment environment_;
};

// Made once after the backends and never destroyed, like Resident: workers reach them.
struct LiveSeams {
  LiveShell shell;
  LiveAssistantServer assistantServer;
  LiveRelayWarming relayWarming;
  LiveCaptureHistory history;
  LiveSignInReturns signInReturns;
  LiveCapturePresses presses;
};

int run(int argc, char** argv) {
  // First of all: a sign-in return's tokens stay on the command line for no longer than this.
  const std::vector<std::string> urls = takeURLArguments(argc, argv);
  SecretStore::installShared(std::make_shared<LibsecretStore>());
  MigrationPlan::installGuard();

  QApplication app(argc, argv);
  installQtLogging(std::getenv("TARVO_LOG"));
  QApplication::setApplicationName(QStringLiteral("Tarvo AI"));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopApplicationService::kBusName));
  QApplication::setWindowIcon(appIcon());
  installEnvironmentPalette();
  QApplication::setQuitOnLastWindowClosed(false);

  bool busActivated = false;  // the session bus started us for an Open or Activate call
  for (int i = 1; i < argc; ++i)
    if (argv[i] == kBusActivatedFlag) busActivated = true;
  // The running instance is asked before anything is migrated or written; only a start that
  // holds the instance socket goes on.
  InstanceChannel::Request request{urls.empty(), urls};
  if (InstanceChannel::sendToRunning(request)) return 0;
  InstanceChannel channel;
  auto delegateSlot = std::make_shared<std::weak_ptr<AppDelegate>>();
  // A second start and the desktop's D-Bus activation hand over the same requests.
  auto deliver = [delegateSlot](const InstanceChannel::Request& incoming) {
    auto self = delegateSlot->lock();
    if (!self) return;
    if (!incoming.urls.empty()) self->handleOpenedURLs(incoming.urls);
    if (incoming.reopen) self->applicationShouldHandleReopen(self->hasVisibleWindows());
  };
  const auto listening = channel.listen(deliver);
  if (listening == InstanceChannel::ListenOutcome::anotherInstance) {
    std::fputs("tarvo-ai: another instance is running but did not answer\n", stderr);
    return 1;
  }
  // A logout's SIGTERM (or a terminal's SIGINT or SIGHUP) quits like the menu's Quit item.
  QuitSignals quitSignals([] { QApplication::quit(); });
  MigrationPlan::runOnce();
  // Picked here alone, after the move above, and handed to whatever reads or writes a setting.
  PreferenceDomain& preferences = Preferences::standard();

  auto* executor = new QtMainExecutor;  // never destroyed, see Resident
  MainExecutor::setShared(executor);
  auto* resident = new Resident(*executor, preferences);
  Scheduler::setShared(&resident->scheduler);

  auto workspace = std::make_shared<X11Workspace>(*executor);
  Workspace::setShared(workspace.get());
  auto wake = std::make_shared<LogindWakeNotifier>();
  auto pasteboard = std::make_shared<pasteboard::QtPasteboard>(*executor);
  auto screen = std::make_shared<screen::X11Screen>();
  auto accessibility = std::make_shared<ax::AtspiAccessibility>(screen);
  auto chromeRunner = std::make_shared<chrome::DevToolsScriptRunner>();
  auto relayTransport = std::make_shared<CurlRelayTransport>();

  auto activationNotifier = std::make_shared<WorkspaceActivationNotifier>(workspace);
  MCPServerEnvironment::Services assistantBackends;
  assistantBackends.accessibility = accessibility;
  assistantBackends.screen = screen;
  assistantBackends.workspace = workspace;
  assistantBackends.chromeRunner = chromeRunner;
  assistantBackends.pasteboard = pasteboard;
  assistantBackends.relayTransport = relayTransport;
  assistantBackends.activationNotifier = activationNotifier;
  // Never freed, like the seams that hold them.
  const std::shared_ptr<SessionManager> sessions = SessionManager::live(preferences);
  assistantBackends.session = sessions;
  RelayWarmer& warmer = RelayWarmer::live(preferences, sessions);
  auto* seams = new LiveSeams{
      LiveShell(*resident, HubBackends{pasteboard, accessibility, screen, chromeRunner, workspace}, *executor,
                preferences, sessions),
      LiveAssistantServer(std::move(assistantBackends), *resident, preferences),
      LiveRelayWarming(warmer, wake),
      LiveCaptureHistory(preferences, *executor),
      LiveSignInReturns(resident->sessionWorker, sessions),
      LiveCapturePresses(
          PressBackends{workspace, pasteboard, screen, accessibility, chromeRunner, relayTransport},
          preferences, sessions),
  };  // never destroyed, see LiveSeams

  resident->delegate = AppDelegate::make(AppServices{.statusItem = resident->tray,
                                                     .hotkeys = resident->hotkeys,
                                                     .keyPoster = resident->keyPoster,
                                                     .clipboardFetches = resident->fetches,
                                                     .pasteboard = *pasteboard,
                                                     .workspace = *workspace,
                                                     .gate = CaptureGate::shared(),
                                                     .notifications = NotificationCenter::defaultCenter(),
                                                     .accountMirror = resident->accountMirror,
                                                     .scheduler = resident->scheduler,
                                                     .preferences = preferences,
                                                     .clock = Clock::system(),
                                                     .updater = FeedUpdater::shared(),
                                                     .shell = seams->shell,
                                                     .assistantServer = seams->assistantServer,
                                                     .relayWarming = seams->relayWarming,
                                                     .history = seams->history,
                                                     .signInReturns = seams->signInReturns,
                                                     .presses = seams->presses});
  AppDelegate& delegate = *resident->delegate;
  seams->shell.attachDelegate(resident->delegate);
  *delegateSlot = resident->delegate;
  FeedUpdater::setPresenter(
      [resident](const UpdateCheckResult& result) { resident->delegate->presentUpdate(result); });
  // The event loop has ended for good. Workers are cut off from the GUI thread first: a late hop
  // now parks its worker instead of going on later against what is being torn down.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [executor, resident] {
    executor->close();
    resident->delegate->applicationWillTerminate();
  });

  accessibility->start();
  delegate.applicationDidFinishLaunching();
  if (!urls.empty()) delegate.handleOpenedURLs(urls);
  // Taken last: a call that started us waits on the bus until the name is ours and then finds
  // everything in place. Without a session bus the socket above stays the only way in.
  DesktopApplicationService busService(deliver, busActivated);
  if (!busService.start())
    std::fputs("tarvo-ai: not on the session bus; second starts still reach it\n", stderr);
  std::printf("tarvo-ai: running\n");
  std::fflush(stdout);
  app.exec();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int status = run(argc, argv);
  // Everything of run() is gone, the application object included (it hands the clipboard to a
  // clipboard manager). A reader that lost its race against a deadline may still be running on a
  // detached thread: end without destroying the process-wide objects it may still reach.
  std::fflush(nullptr);
  std::quick_exit(status);
}
