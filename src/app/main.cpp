// tarvo-ai: the composition root. Builds the Linux backends, hands them to the delegate and runs
// the Qt event loop. A second start hands its URLs (or a re-open) to the running instance.
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "account/SessionManager.h"
#include "app/AppDelegate.h"
#include "app/FeedUpdater.h"
#include "app/InstanceChannel.h"
#include "app/SerialWorker.h"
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
#include "relay/RelayWarmer.h"

using namespace tarvo;

namespace {

struct LivePress final : PressSources {
  std::unique_ptr<ChromeCapture> chrome;
  std::unique_ptr<AXCapture> accessibility;
  std::unique_ptr<ScreenshotCapture> screenshot;
  std::shared_ptr<Framer> framer;
  std::unique_ptr<PasteboardClipboardTarget> clipboard;
};

void presentUpdate(const UpdateCheckResult& result) {
  QMessageBox box;
  box.setWindowTitle(QStringLiteral("Tarvo AI"));
  switch (result.kind) {
    case UpdateCheckResult::Kind::available: {
      box.setText(QString::fromStdString("Tarvo AI " + result.entry.version + " is available."));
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
  MigrationPlan::runOnce();

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tarvo AI"));
  QGuiApplication::setDesktopFileName(QStringLiteral("tarvo-ai"));
  QApplication::setQuitOnLastWindowClosed(false);

  std::vector<std::string> urls;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!argument.empty() && argument[0] != '-') urls.push_back(argument);
  }
  InstanceChannel::Request request{urls.empty(), urls};
  if (InstanceChannel::sendToRunning(request)) return 0;

  QtMainExecutor executor;
  MainExecutor::setShared(&executor);
  QtScheduler scheduler(executor);
  Scheduler::setShared(&scheduler);

  auto workspace = std::make_shared<X11Workspace>(executor);
  Workspace::setShared(workspace.get());
  auto wake = std::make_shared<LogindWakeNotifier>();
  auto pasteboard = std::make_shared<pasteboard::QtPasteboard>(executor);
  auto screen = std::make_shared<screen::X11Screen>();
  auto accessibility = std::make_shared<ax::AtspiAccessibility>(screen);
  auto chromeRunner = std::make_shared<chrome::DevToolsScriptRunner>();
  auto relayTransport = std::make_shared<CurlRelayTransport>();
  hotkeys::X11GlobalHotkeys hotkeys(executor);
  keys::XTestKeyPoster keyPoster;
  keys::QtClipboardFetchCounter fetches;
  statusitem::TrayStatusItem tray;
  SerialWorker sessionWorker;
  std::vector<MainMenuSection> mainMenu = mainMenuModel();
  FeedUpdater::setPresenter(presentUpdate);

  AppServices services;
  services.statusItem = &tray;
  services.hotkeys = &hotkeys;
  services.keyPoster = &keyPoster;
  services.clipboardFetches = &fetches;
  services.pasteboard = pasteboard.get();
  services.workspace = workspace.get();
  services.makeHub = [&mainMenu] { return makeHubWindow(mainMenu); };
  services.makeOnboarding = [&mainMenu] { return makeOnboardingWindow(mainMenu); };
  services.installMainMenu = [&mainMenu](const std::vector<MainMenuSection>& model) { mainMenu = model; };
  services.quit = [] { QApplication::quit(); };
  services.startObservingWake = [wake] { RelayWarmer::shared().startObservingWake(wake); };
  services.runSessionWork = [&sessionWorker](std::function<void()> job) {
    sessionWorker.enqueue(std::move(job));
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

  std::shared_ptr<AppDelegate>* delegateRef = nullptr;
  auto activationNotifier = std::make_shared<WorkspaceActivationNotifier>(workspace);
  services.startAssistantServer = [&, activationNotifier](std::function<void()> success,
                                                          std::function<void()> warning) {
    MCPServerEnvironment::Services live;
    live.accessibility = accessibility;
    live.screen = screen;
    live.workspace = workspace;
    live.chromeRunner = chromeRunner;
    live.pasteboard = pasteboard;
    live.relayTransport = relayTransport;
    live.session = SessionManager::shared();
    live.activationNotifier = activationNotifier;
    live.hotkeyDescription = [&delegateRef]() -> std::optional<std::string> {
      if (!delegateRef || !*delegateRef) return std::nullopt;
      auto shortcut = (*delegateRef)->hotkeyManager().shortcut(hotkeys::HotkeyName::capture);
      return shortcut ? std::optional(shortcut->displayText()) : std::nullopt;
    };
    MCPServerController::shared().start(MCPServerEnvironment::live(live), std::move(success),
                                        std::move(warning));
  };
  services.stopAssistantServer = [] { MCPServerController::shared().stop(); };

  std::shared_ptr<AppDelegate> delegate = AppDelegate::make(std::move(services));
  delegateRef = &delegate;

  InstanceChannel channel;
  std::weak_ptr<AppDelegate> weak = delegate;
  channel.listen([weak](const InstanceChannel::Request& incoming) {
    auto self = weak.lock();
    if (!self) return;
    if (!incoming.urls.empty()) self->handleOpenedURLs(incoming.urls);
    if (incoming.reopen) self->applicationShouldHandleReopen(self->hasVisibleWindows());
  });
  QObject::connect(&app, &QCoreApplication::aboutToQuit,
                   [&delegate] { delegate->applicationWillTerminate(); });

  accessibility->start();
  delegate->applicationDidFinishLaunching();
  if (!urls.empty()) delegate->handleOpenedURLs(urls);
  std::printf("tarvo-ai: running\n");
  std::fflush(stdout);
  app.exec();
  delegate.reset();
  return 0;
}
