#include "app/AppDelegate.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "account/SessionManager.h"
#include "account/SignInMessages.h"
#include "app/FeedUpdater.h"
#include "capture/ChromeCapture.h"
#include "capture/ClipboardOutput.h"
#include "capture/LastCapture.h"
#include "history/CaptureRetention.h"
#include "platform/prefs/Preferences.h"
#include "relay/RelayTransport.h"
#include "relay/RelayWarmer.h"
#include "support/MainExecutor.h"
#include "support/NotificationCenter.h"
#include "support/Paths.h"
#include "support/PlatformTexts.h"

namespace tarvo {

namespace {

constexpr double kDay = 86400;
constexpr double kWeek = 604800;

std::int64_t wholeMillisecondsSince(Date start, Date end) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
  return ms < 0 ? 0 : ms;
}

}  // namespace

// The flasher's view of the tray icon.
class AppDelegate::TrayButton final : public StatusItemButton {
 public:
  explicit TrayButton(statusitem::StatusItem& item) : item_(item) {}
  void setImage(const MenuBarImage& image) override {
    statusitem::TrayImage tray;
    if (image.kind == MenuBarImage::Kind::bundle)
      tray.file = image.path.string();
    else
      tray.themeName = image.name;
    tray.description = image.accessibilityDescription;
    item_.setImage(tray);
  }

 private:
  statusitem::StatusItem& item_;
};

void AppServices::fillDefaults() {
  if (!preferences) preferences = []() -> PreferenceDomain& { return Preferences::standard(); };
  if (!gate) gate = &CaptureGate::shared();
  if (!notifications) notifications = &NotificationCenter::defaultCenter();
  if (!accountMirror) accountMirror = &MenuAccountMirror::shared();
  if (!workspace) workspace = &Workspace::shared();
  if (!activateApplication) activateApplication = [] {};
  if (!applyActivationPolicy) applyActivationPolicy = [](ActivationPolicy) {};
  if (!installMainMenu) installMainMenu = [](const std::vector<MainMenuSection>&) {};
  if (!quit) quit = [] {};
  if (!startObservingWake) startObservingWake = [] {};
  if (!stopObservingWake) stopObservingWake = [] { RelayWarmer::shared().stopObservingWake(); };
  if (!warmSoon) warmSoon = [] { RelayWarmer::shared().warmSoon(); };
  if (!prune) prune = [](Date now) { CaptureStore::prune(now); };
  if (!startAssistantServer) startAssistantServer = [](std::function<void()>, std::function<void()>) {};
  if (!stopAssistantServer) stopAssistantServer = [] {};
  if (!makePress) makePress = [] { return std::make_shared<PressSources>(); };
  if (!runPipeline)
    runPipeline = [](const CapturePipelineInputs& inputs) { return CapturePipeline::run(inputs); };
  if (!spawn) spawn = [](std::function<void()> fn) { std::thread(std::move(fn)).detach(); };
  if (!chromeNote) chromeNote = [] { return ChromeCapture::lastNote(); };
  if (!now) now = [] { return std::chrono::system_clock::now(); };
  if (!appendRow) appendRow = [](const TimingRow& row) { TimingRow::appendToTimingsFile(row); };
  if (!savedCaptures) savedCaptures = [] { return CaptureStore::list(); };
  if (!lastCaptureText) lastCaptureText = [] { return lastCapture::text(); };
  if (!lastCaptureLine) {
    lastCaptureLine = [now = now] {
      return MenuStatus::lastCaptureLine(
          MenuStatus::recentTimingRows(paths::homePath("Library/Logs/Tarvo/timings.csv")), now());
    };
  }
  if (!runSessionWork) runSessionWork = [](std::function<void()> fn) { std::thread(std::move(fn)).detach(); };
  if (!handleReturn) {
    handleReturn = [](const std::string& code) { return SessionManager::shared()->handleReturn(code); };
  }
  if (!loadPending) loadPending = [] { return SessionManager::shared()->loadPending(); };
  if (!urlScheme) urlScheme = [] { return appURLScheme(); };
  if (!showUpdateDialog) showUpdateDialog = [](const UpdateCheckResult&) {};
  if (!openURL) openURL = [](const std::string&) {};
}

std::shared_ptr<AppDelegate> AppDelegate::make(AppServices services, UpdateChecking* injectedUpdater) {
  services.fillDefaults();
  return std::shared_ptr<AppDelegate>(new AppDelegate(std::move(services), injectedUpdater));
}

AppDelegate::AppDelegate(AppServices services, UpdateChecking* injectedUpdater)
    : services_(std::move(services)), injectedUpdater_(injectedUpdater) {
  if (services_.hotkeys)
    hotkeyManager_ = std::make_unique<HotkeyManager>(*services_.hotkeys, services_.preferences);
}

AppDelegate::~AppDelegate() = default;

UpdateChecking& AppDelegate::updater() const {
  return injectedUpdater_ ? *injectedUpdater_ : static_cast<UpdateChecking&>(FeedUpdater::shared());
}

StatusItemFlasher& AppDelegate::flasher() {
  if (!flasher_) {
    if (services_.statusItem && !button_) button_ = std::make_unique<TrayButton>(*services_.statusItem);
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    flasher_ = std::make_unique<StatusItemFlasher>(
        [weak]() -> StatusItemButton* {
          auto self = weak.lock();
          if (!self || !self->statusItemConfigured_) return nullptr;
          return self->button_.get();
        },
        services_.scheduler);
  }
  return *flasher_;
}

void AppDelegate::flashSuccess() {
  flasher().flashSuccess();
}
void AppDelegate::flashWarning() {
  flasher().flashWarning();
}

std::string AppDelegate::frontmostName() const {
  return frontmostAppName(*services_.workspace);
}

// ---- launch ----

void AppDelegate::applicationDidFinishLaunching() {
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  configureStatusItem();
  services_.installMainMenu(mainMenuModel());
  if (hotkeyManager_) {
    hotkeyManager_->onFire = [weak] {
      if (auto self = weak.lock()) self->captureNow();
    };
    hotkeyManager_->onPasteLast = [weak] {
      if (auto self = weak.lock()) self->pasteLast();
    };
    hotkeyManager_->onProblem = [weak](hotkeys::HotkeyName, const hotkeys::Shortcut& shortcut,
                                       hotkeys::GrabOutcome outcome) {
      auto self = weak.lock();
      if (!self || !self->services_.statusItem) return;
      self->services_.statusItem->showMessage(
          "Tarvo AI",
          "The shortcut " + shortcut.displayText() + " could not be set: " +
              std::string(hotkeys::describe(outcome)) + ". Choose another one in Settings.",
          statusitem::MessageKind::warning);
    };
    hotkeyManager_->sync();
  }
  services_.startObservingWake();
  services_.warmSoon();
  services_.prune(services_.now());
  services_.startAssistantServer(
      [weak] {
        if (auto self = weak.lock()) self->flashSuccess();
      },
      [weak] {
        if (auto self = weak.lock()) self->flashWarning();
      });
  PreferenceDomain& prefs = services_.preferences();
  if (prefs.boolOr("onboardingComplete", false)) {
    if (prefs.boolOr("showInDock", false)) setPolicy(ActivationPolicy::regular);
  } else {
    showOnboarding();
  }
  updater().start();
}

void AppDelegate::configureStatusItem() {
  if (!services_.statusItem) return;
  statusItemConfigured_ = true;
  flasher().showResting();
  StatusMenuValues values;
  if (hotkeyManager_) {
    if (auto s = hotkeyManager_->shortcut(hotkeys::HotkeyName::capture))
      values.captureShortcut = s->displayText();
    if (auto s = hotkeyManager_->shortcut(hotkeys::HotkeyName::pasteLast))
      values.pasteLastShortcut = s->displayText();
  }
  values.canCheckForUpdates = updater().canCheckForUpdates();
  menu_ = statusMenuItems(values);
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  services_.statusItem->setMenuWillOpen([weak] {
    if (auto self = weak.lock()) self->menuWillOpen();
  });
  services_.statusItem->setOnActivate([weak](const std::string& id) {
    if (auto self = weak.lock()) self->activate(id);
  });
  services_.statusItem->setMenu(menu_);
  menu_[StatusMenuIndex::lastCapture].title = services_.lastCaptureLine();
  updateItem(StatusMenuIndex::lastCapture);
  refreshAccountLine();
}

void AppDelegate::updateItem(std::size_t index) {
  if (services_.statusItem && index < menu_.size()) services_.statusItem->updateItem(index, menu_[index]);
}

void AppDelegate::refreshAccountLine() {
  MenuAccountMirror& mirror = *services_.accountMirror;
  auto apply = [](AppDelegate& self, MenuAccountMirror& m) {
    const MenuStatus::AccountItem item = MenuStatus::accountItem(m.state);
    self.menu_[StatusMenuIndex::account].title = item.title;
    self.menu_[StatusMenuIndex::account].enabled = item.enabled;
    self.updateItem(StatusMenuIndex::account);
  };
  apply(*this, mirror);
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  mirror.refresh([weak, apply, &mirror] {
    if (auto self = weak.lock()) apply(*self, mirror);
  });
}

void AppDelegate::menuWillOpen() {
  if (hotkeyManager_) hotkeyManager_->sync();
  const auto shortcutText = [&](hotkeys::HotkeyName name) -> std::optional<std::string> {
    if (!hotkeyManager_) return std::nullopt;
    auto s = hotkeyManager_->shortcut(name);
    return s ? std::optional(s->displayText()) : std::nullopt;
  };
  menu_[StatusMenuIndex::captureNow].title = captureMenuTitle(shortcutText(hotkeys::HotkeyName::capture));
  updateItem(StatusMenuIndex::captureNow);
  menu_[StatusMenuIndex::pasteLast].title = pasteLastMenuTitle(shortcutText(hotkeys::HotkeyName::pasteLast));
  updateItem(StatusMenuIndex::pasteLast);
  menu_[StatusMenuIndex::checkForUpdates].enabled = updater().canCheckForUpdates();
  updateItem(StatusMenuIndex::checkForUpdates);
  services_.warmSoon();
  menu_[StatusMenuIndex::lastCapture].title = services_.lastCaptureLine();
  updateItem(StatusMenuIndex::lastCapture);
  refreshAccountLine();
}

void AppDelegate::activate(const std::string& id) {
  if (id == StatusMenuAction::captureNow)
    captureNow();
  else if (id == StatusMenuAction::pasteLast)
    pasteLast();
  else if (id == StatusMenuAction::openHub)
    openHub(HubSection::home);
  else if (id == StatusMenuAction::openSettings)
    openHub(HubSection::settings);
  else if (id == StatusMenuAction::openHelp)
    openHub(HubSection::help);
  else if (id == StatusMenuAction::openAccount)
    openAccount();
  else if (id == StatusMenuAction::checkForUpdates)
    checkForUpdates();
  else if (id == StatusMenuAction::openUpdate && !updateURL_.empty())
    services_.openURL(updateURL_);
  else if (id == StatusMenuAction::quit)
    services_.quit();
}

void AppDelegate::checkForUpdates() {
  updater().checkForUpdates();
}

void AppDelegate::presentUpdate(const UpdateCheckResult& result) {
  const bool available = result.kind == UpdateCheckResult::Kind::available;
  if (available && StatusMenuIndex::updateAvailable < menu_.size()) {
    updateURL_ = result.entry.url;
    auto& item = menu_[StatusMenuIndex::updateAvailable];
    item.title = updateMenuTitle(result.entry.version);
    item.hidden = false;
    updateItem(StatusMenuIndex::updateAvailable);
  }
  if (result.userInitiated) {
    services_.showUpdateDialog(result);
    return;
  }
  if (!available || result.entry.version == announcedVersion_ || !services_.statusItem) return;
  announcedVersion_ = result.entry.version;
  services_.statusItem->showMessage("Tarvo AI", updateAvailableText(result.entry.version),
                                    statusitem::MessageKind::information);
}

// ---- a press ----

void AppDelegate::captureNow() {
  services_.warmSoon();
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  Workspace* workspace = services_.workspace;
  auto now = services_.now;
  auto hold = services_.gate->acquire([weak, workspace, now](double elapsed) {
    CaptureGate::recordTimeout(
        now, [workspace] { return frontmostAppName(*workspace); },
        [weak] {
          if (auto self = weak.lock()) self->flashWarning();
        },
        elapsed);
  });
  if (!hold) {
    reportBusy();
    return;
  }
  std::shared_ptr<PressSources> press = services_.makePress();
  CapturePipelineInputs inputs = press->inputs;
  if (auto front = services_.workspace->frontmostApplication()) {
    if (!front->bundleID.empty()) inputs.frontmostBundleID = front->bundleID;
    if (!front->localizedName.empty()) inputs.frontmostName = front->localizedName;
  }
  inputs.onFlashSuccess = [weak] {
    if (auto self = weak.lock()) self->flashSuccess();
  };
  inputs.onFlashWarning = [weak] {
    if (auto self = weak.lock()) self->flashWarning();
  };
  inputs.hold = hold;
  CaptureGate* gate = services_.gate;
  services_.spawn([gate, hold, inputs = std::move(inputs), press, run = services_.runPipeline, weak] {
    gate->runThenRelease(hold, [&](const std::shared_ptr<CaptureHold>& current) {
      run(inputs);
      MainExecutor::shared().run([&] {
        if (!current->isCurrent()) return;
        if (auto self = weak.lock()) self->refreshChromeHint();
      });
    });
  });
}

void AppDelegate::reportBusy() {
  flashWarning();
  TimingRow row;
  row.ts = services_.now();
  row.app = frontmostName();
  row.status = "busy";
  services_.appendRow(row);
}

void AppDelegate::refreshChromeHint() {
  const std::optional<std::string> note = services_.chromeNote();
  auto& item = menu_[StatusMenuIndex::chromeHint];
  if (note && isChromeHintNote(*note)) {
    item.title = *note;
    item.hidden = false;
  } else {
    item.hidden = true;
  }
  updateItem(StatusMenuIndex::chromeHint);
}

// ---- paste-last ----

std::optional<std::string> AppDelegate::pasteText(Date reference) {
  if (CaptureRetention::current() != CaptureRetention::off) {
    for (const SavedCapture& saved : services_.savedCaptures()) {
      // The window is read again for every capture: a change meanwhile applies at once.
      const std::optional<std::string> raw = services_.preferences().string("captureRetention");
      if (raw && *raw == "off") break;
      const double window = raw && *raw == "7d" ? kWeek : kDay;
      const auto earliest =
          reference - std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(window));
      if (saved.timestamp >= earliest) return saved.body;
    }
  }
  return services_.lastCaptureText();
}

void AppDelegate::pasteLast() {
  pasteboard::Pasteboard& board = *services_.pasteboard;
  const Date start = services_.now();
  const std::string app = frontmostName();
  auto rowWith = [&](std::string status) {
    TimingRow row;
    row.ts = start;
    row.app = app;
    row.totalMs = wholeMillisecondsSince(start, services_.now());
    row.status = std::move(status);
    return row;
  };
  auto finish = [&](const TimingRow& row) {
    services_.appendRow(row);
    if (row.status == "paste")
      flashSuccess();
    else
      flashWarning();
  };
  // Restores only while the clipboard still holds what we put there.
  auto restore = [&](const pasteboard::Snapshot& snapshot) {
    if (board.ownsContents()) board.writeItems(snapshot);
  };

  if (!services_.keyPoster || !services_.keyPoster->canPostEvents()) {
    finish(rowWith("paste:noaccess"));
    return;
  }
  const Date reference = services_.now();
  const std::optional<std::string> text = pasteText(reference);
  if (!text) {
    finish(rowWith("paste:nocapture"));
    return;
  }
  const pasteboard::Snapshot snapshot = board.snapshot();
  const std::string block = OutputText::appendingFooter(*text);
  pasteboard::Item item;
  item.types.emplace_back(std::string(pasteboard::kPlainText), Bytes(block.begin(), block.end()));
  item.types.emplace_back(std::string(pasteboard::kTransientType), Bytes());
  const std::string hint = "secret";
  item.types.emplace_back(std::string(pasteboard::kPasswordManagerHint), Bytes(hint.begin(), hint.end()));
  if (!board.writeItems({item})) {
    const TimingRow row = rowWith("paste:pasteboardfailed");
    board.writeItems(snapshot);
    finish(row);
    return;
  }
  const std::uint64_t fetchesBefore = services_.clipboardFetches ? services_.clipboardFetches->fetches() : 0;
  const keys::PostOutcome posted = services_.keyPoster->postPaste(Seconds(kModifierReleaseWait));
  if (posted != keys::PostOutcome::posted) {
    // Nothing was typed: not a success.
    const TimingRow row = rowWith("paste:noaccess");
    restore(snapshot);
    finish(row);
    return;
  }
  // The target fetches the text from this process: keep serving until it did (bounded).
  board.serveRequests(Seconds(kPasteMinimumWait));
  double served = kPasteMinimumWait;
  while (served < kPasteFetchBound && services_.clipboardFetches &&
         services_.clipboardFetches->fetches() == fetchesBefore) {
    board.serveRequests(Seconds(kPasteServeStep));
    served += kPasteServeStep;
  }
  // The row still says "paste"; this line lets whoever watches the log tell that nothing arrived.
  if (services_.clipboardFetches && services_.clipboardFetches->fetches() == fetchesBefore)
    std::fputs("tarvo-ai: paste-last: no application fetched the text\n", stderr);
  const TimingRow row = rowWith("paste");
  restore(snapshot);
  finish(row);
}

// ---- windows ----

void AppDelegate::setPolicy(ActivationPolicy policy) {
  policy_ = policy;
  services_.applyActivationPolicy(policy);
}

bool AppDelegate::hasVisibleWindows() const {
  return (hub_ && hub_->isVisible()) || (onboarding_ && onboarding_->isVisible());
}

void AppDelegate::openHub(HubSection section) {
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  if (!hub_) {
    if (!services_.makeHub) return;
    hub_ = services_.makeHub();
    if (!hub_) return;
    hub_->selection().onRunSetupAgain = [weak] {
      if (auto self = weak.lock()) self->showOnboarding();
    };
    hub_->onClose = [weak] {
      if (auto self = weak.lock()) self->restoreAccessoryPolicyIfNoWindows();
    };
  }
  setPolicy(ActivationPolicy::regular);
  hub_->show(section);
  services_.activateApplication();
  services_.warmSoon();
}

void AppDelegate::openAccount() {
  openHub(HubSection::settings);
  if (!hub_) return;
  hub_->selection().setPendingSettingsSection(SettingsSection::account);
  hub_->selection().setCurrent(HubSection::settings);
}

void AppDelegate::showOnboarding() {
  if (onboarding_ && onboarding_->isVisible()) {
    services_.activateApplication();
    return;
  }
  if (!services_.makeOnboarding) return;
  std::unique_ptr<OnboardingWindow> window = services_.makeOnboarding();
  if (!window) return;
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  window->onFinished = [weak] {
    if (auto self = weak.lock()) self->openHub(HubSection::home);
  };
  window->onClose = [weak] {
    if (auto self = weak.lock()) self->restoreAccessoryPolicyIfNoWindows();
  };
  onboarding_ = std::move(window);
  setPolicy(ActivationPolicy::regular);
  onboarding_->show();
  services_.activateApplication();
}

void AppDelegate::restoreAccessoryPolicyIfNoWindows() {
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  MainExecutor::shared().post([weak] {
    auto self = weak.lock();
    if (!self || self->hasVisibleWindows()) return;
    if (self->services_.preferences().boolOr("showInDock", false)) return;
    self->setPolicy(ActivationPolicy::accessory);
  });
}

// ---- URLs, shut-down, re-open ----

void AppDelegate::handleOpenedURLs(std::vector<std::string> urls) {
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  for (auto& url : urls) {
    services_.runSessionWork([weak, url = std::move(url)] {
      if (auto self = weak.lock()) self->handleOneURL(url);
    });
  }
}

void AppDelegate::handleOneURL(const std::string& url) {
  const std::optional<SignInCallback::Return> parsed = SignInCallback::parse(url, services_.urlScheme());
  if (!parsed) return;
  NotificationCenter& center = *services_.notifications;
  const std::string name(kSignInReturnedNotification);
  if (parsed->kind == SignInReturn::Kind::code) {
    SignInReturnResult result = services_.handleReturn(parsed->code);
    if (result.kind != SignInReturnResult::Kind::ignored) center.postOnMain(name, result);
    return;
  }
  const PendingLoad pending = services_.loadPending();
  if (pending.isUnreadable()) {
    center.postOnMain(name, SignInReturnResult::failed(std::string(platformtexts::kKeychainUnreadable)));
    return;
  }
  if (!pending.isPending()) return;
  const std::string sentence = parsed->kind == SignInReturn::Kind::failure
                                   ? webSignInErrorMessage(parsed->code)
                                   : signInErrorMessage(RelayError::malformed());
  center.postOnMain(name, SignInReturnResult::failed(sentence));
}

void AppDelegate::applicationWillTerminate() {
  services_.stopAssistantServer();
  services_.stopObservingWake();
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindowsNow) {
  if (!hasVisibleWindowsNow) openHub(HubSection::home);
  return false;
}

}  // namespace tarvo
