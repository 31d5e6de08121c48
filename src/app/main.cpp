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
#include <vector>

#include "account/RelayWarmer.h"
#include "account/SessionManager.h"
#include "app/AppDelegate.h"
#include "app/FeedUpdater.h"
#include "app/InstanceChannel.h"
#include "app/QtLogging.h"
#include "app/QuitSignals.h"
#include "app/Windows.h"
#include "app/WorkspaceActivationNotifier.h"
#include "assistants/MCPServerController.h"
#include "capture/AXCapture.h"
#include "capture/ChromeCapture.h"
#include "capture/ClipboardOutput.h"
#include "capture/ScreenshotCapture.h"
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
#include "support/SerialWorker.h"
#include "ui/shared/AppIcon.h"

using namespace tarvo;

namespace {

// What the delegate and the workers reach by reference. Made once and never destroyed: a capture
// press or an assistant request may still run on a worker when main returns. The executor is
// closed at quit, so such a worker stays parked at its next hop to the GUI thread, and nothing it
// holds goes away under it.
struct Resident {
  explicit Resident(QtMainExecutor& executor) : scheduler(executor), hotkeys(executor) {}
  QtScheduler scheduler;
  hotkeys::X11GlobalHotkeys hotkeys;
  keys::XTestKeyPoster keyPoster;
  keys::QtClipboardFetchCounter fetches;
  statusitem::TrayStatusItem tray;
  SerialWorker sessionWorker;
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

}  // namespace

int main(int argc, char** argv) {
  SecretStore::installShared(std::make_shared<LibsecretStore>());
  MigrationPlan::installGuard();

  QApplication app(argc, argv);
  installQtLogging(std::getenv("TARVO_LOG"));
  QApplication::setApplicationName(QStringLiteral("Tarvo AI"));
  QGuiApplication::setDesktopFileName(QStringLiteral("tarvo-ai"));
  QApplication::setWindowIcon(appIcon());
  QApplication::setQuitOnLastWindowClosed(false);

  std::vector<std::string> urls;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!argument.empty() && argument[0] != '-') urls.push_back(argument);
  }
  // The running instance is asked before anything is migrated or written; only a start that
  // holds the instance socket goes on.
  InstanceChannel::Request request{urls.empty(), urls};
  if (InstanceChannel::sendToRunning(request)) return 0;
  InstanceChannel channel;
  auto delegateSlot = std::make_shared<std::weak_ptr<AppDelegate>>();
  const auto listening = channel.listen([delegateSlot](const InstanceChannel::Request& incoming) {
    auto self = delegateSlot->lock();
    if (!self) return;
    if (!incoming.urls.empty()) self->handleOpenedURLs(incoming.urls);
    if (incoming.reopen) self->applicationShouldHandleReopen(self->hasVisibleWindows());
  });
  if (listening == InstanceChannel::ListenOutcome::anotherInstance) {
    std::fputs("tarvo-ai: another instance is running but did not answer\n", stderr);
    return 1;
  }
  // A logout's SIGTERM (or a terminal's SIGINT or SIGHUP) quits like the menu's Quit item.
  QuitSignals quitSignals([] { QApplication::quit(); });
  MigrationPlan::runOnce();

  auto* executor = new QtMainExecutor;  // never destroyed, see Resident
  MainExecutor::setShared(executor);
  auto* resident = new Resident(*executor);
  Scheduler::setShared(&resident->scheduler);

  auto workspace = std::make_shared<X11Workspace>(*executor);
  Workspace::setShared(workspace.get());
  auto wake = std::make_shared<LogindWakeNotifier>();
  auto pasteboard = std::make_shared<pasteboard::QtPasteboard>(*executor);
  auto screen = std::make_shared<screen::X11Screen>();
  auto accessibility = std::make_shared<ax::AtspiAccessibility>(screen);
  auto chromeRunner = std::make_shared<chrome::DevToolsScriptRunner>();
  auto relayTransport = std::make_shared<CurlRelayTransport>();

  AppServices services;
  services.statusItem = &resident->tray;
  services.hotkeys = &resident->hotkeys;
  services.keyPoster = &resident->keyPoster;
  services.clipboardFetches = &resident->fetches;
  services.pasteboard = pasteboard.get();
  services.workspace = workspace.get();
  services.makeHub = [resident] { return makeHubWindow(resident->mainMenu); };
  services.makeOnboarding = [resident] { return makeOnboardingWindow(resident->mainMenu); };
  services.installMainMenu = [resident](const std::vector<MainMenuSection>& model) {
    resident->mainMenu = model;
  };
  services.quit = [] { QApplication::quit(); };
  services.showUpdateDialog = presentUpdate;
  services.openURL = [](const std::string& url) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
  };
  services.startObservingWake = [wake] { RelayWarmer::shared().startObservingWake(wake); };
  services.runSessionWork = [resident](std::function<void()> job) {
    resident->sessionWorker.enqueue(std::move(job));
  };
  services.makePress = [=]() -> std::shared_ptr<PressSources> {
    auto press = std::make_shared<LivePress>();
    press->chrome = std::make_unique<ChromeCapture>(chromeRunner, *workspace);
    press->accessibility = std::make_unique<AXCapture>(*accessibility, *workspace);
    press->screenshot = std::make_unique<ScreenshotCapture>(
        ScreenshotCapture::live(ScreenServices{screen, accessibility, workspace}));
    press->framer = std::make_shared<Framer>();
    press->framer->relayTransport = relayTransport;
    press->framer->session = SessionManager::shared();
    press->clipboard = std::make_unique<PasteboardClipboardTarget>(*pasteboard);
    CapturePipelineInputs& inputs = press->inputs;
    inputs.chromeSource = press->chrome.get();
    inputs.accessibilitySource = press->accessibility.get();
    inputs.screenshotSource = press->screenshot.get();
    inputs.framer = press->framer.get();
    inputs.userNameProvider = press->framer->userNameProvider;
    inputs.clipboard = press->clipboard.get();
    inputs.readScreensAsImages = ScreenshotCapture::imageReadingEnabled();
    inputs.screenCapturePermitted = [screen] { return screen->preflightScreenCapture(); };
    return press;
  };

  auto activationNotifier = std::make_shared<WorkspaceActivationNotifier>(workspace);
  services.startAssistantServer = [=](std::function<void()> success, std::function<void()> warning) {
    MCPServerEnvironment::Services live;
    live.accessibility = accessibility;
    live.screen = screen;
    live.workspace = workspace;
    live.chromeRunner = chromeRunner;
    live.pasteboard = pasteboard;
    live.relayTransport = relayTransport;
    live.session = SessionManager::shared();
    live.activationNotifier = activationNotifier;
    live.hotkeyDescription = [resident]() -> std::optional<std::string> {
      if (!resident->delegate) return std::nullopt;
      auto shortcut = resident->delegate->hotkeyManager().shortcut(hotkeys::HotkeyName::capture);
      return shortcut ? std::optional(shortcut->displayText()) : std::nullopt;
    };
    MCPServerController::shared().start(MCPServerEnvironment::live(live), std::move(success),
                                        std::move(warning));
  };
  services.stopAssistantServer = [] { MCPServerController::shared().stop(); };

  resident->delegate = AppDelegate::make(std::move(services));
  AppDelegate& delegate = *resident->delegate;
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
  std::printf("tarvo-ai: running\n");
  std::fflush(stdout);
  app.exec();
  return 0;
}
