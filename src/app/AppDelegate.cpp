/*
 * Runs the tray application: connects the menu, shortcuts, windows, captures and sign-in returns
 * to the services given at construction. Launch sets up the tray and its menu first, and the
 * callbacks registered from then on reach the delegate through weak pointers, doing nothing for it
 * once it is gone. A capture takes the gate, runs in a spawned job and returns to the main
 * executor to refresh the menu, while paste-last runs from start to end in the calling thread.
 * menu_ is the local copy of the menu: a line is changed there by index, then pushed to the tray.
 */
#include "app/AppDelegate.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "account/SignInMessages.h"
#include "app/StatusMenuLines.h"
#include "capture/CaptureGate.h"
#include "capture/ClipboardOutput.h"
#include "history/CaptureRetention.h"
#include "platform/keys/Keys.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/prefs/Preferences.h"
#include "platform/webauth/WaitingWebSignIns.h"
#include "platform/workspace/Workspace.h"
#include "relay/RelayTransport.h"
#include "support/Clock.h"
#include "support/Log.h"
#include "support/MainExecutor.h"
#include "support/NotificationCenter.h"
#include "support/PlatformTexts.h"

namespace tarvo {

namespace {

constexpr std::string_view kLateBrowserReturn =
    "The browser finished a sign-in that Tarvo AI was no longer waiting for. Start the sign-in again.";

// What the person is told, once per run, when the settings file could not be read.
std::string preferencesTroubleText(const PreferenceTrouble& trouble) {
  const std::string read = "Tarvo AI couldn't read its settings file, so it started with default settings";
  if (trouble.kind == PreferenceTrouble::Kind::keptAside)
    return read + ". The file was kept as " + trouble.copy + ".";
  // A nonzero error is a system error number put into words. Zero means that no free name was
  // found: with a copy path ending in "settings.9" the reason reads "every name up to settings.9
  // is taken".
  const std::string why =
      trouble.error != 0
          ? std::generic_category().message(trouble.error)
          : "every name up to " + std::filesystem::path(trouble.copy).filename().string() + " is taken";
  return read + ", and it can't save settings: " + trouble.file + " couldn't be moved aside (" + why +
         "). Changes last only until Tarvo AI quits.";
}

// In seconds: 24 × 3600 and 7 × 86400.
constexpr double kDay = 86400;
constexpr double kWeek = 604800;

// A clock set back between the two readings would give a negative span, which is returned as 0.
// Fractions are cut off, so 12.9 ms gives 12.
std::int64_t wholeMillisecondsSince(Date start, Date end) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
  return ms < 0 ? 0 : ms;
}

}  // namespace

// The flasher's view of the tray icon.
class AppDelegate::TrayButton final : public StatusItemButton {
 public:
  // Keeps only a reference, so the status item must outlive the button.
  explicit TrayButton(statusitem::StatusItem& item) : item_(item) {}
  void setImage(const MenuBarImage& image) override {
    statusitem::TrayImage tray;
    // A bundle image is passed as a file path with its template flag; any other kind is passed as
    // an icon theme name, and the flag keeps its default.
    if (image.kind == MenuBarImage::Kind::bundle) {
      tray.file = image.path.string();
      tray.isTemplate = image.isTemplate;
    } else {
      tray.themeName = image.name;
    }
    tray.description = image.accessibilityDescription;
    item_.setImage(tray);
  }

 private:
  statusitem::StatusItem& item_;
};

// A shared_ptr must own the delegate before launch: without one, weak_from_this() gives an empty
// pointer and the callbacks would silently do nothing. For the same reason the constructor wires
// up no callbacks to the delegate.
std::shared_ptr<AppDelegate> AppDelegate::make(AppServices services) {
  return std::shared_ptr<AppDelegate>(new AppDelegate(services));
}

// The initializer of hotkeyManager_ reads services_, so services_ has to stay declared before it
// in the class. The function passed in hands out the preferences by reference; they must outlive
// the manager.
AppDelegate::AppDelegate(AppServices services)
    : services_(services),
      hotkeyManager_(std::make_unique<HotkeyManager>(
          services_.hotkeys, [&prefs = services_.preferences]() -> PreferenceDomain& { return prefs; })) {}

AppDelegate::~AppDelegate() = default;

StatusItemFlasher& AppDelegate::flasher() {
  if (!flasher_) {
    if (!button_) button_ = std::make_unique<TrayButton>(services_.statusItem);
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // The flasher asks for the button through this function instead of holding it. It gets null
    // before configureStatusItem() has run or after the delegate is gone.
    flasher_ = std::make_unique<StatusItemFlasher>(
        [weak]() -> StatusItemButton* {
          auto self = weak.lock();
          if (!self || !self->statusItemConfigured_) return nullptr;
          return self->button_.get();
        },
        &services_.scheduler);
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
  return frontmostAppName(services_.workspace);
}

// ---- launch ----

void AppDelegate::applicationDidFinishLaunching() {
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  configureStatusItem();
  // A settings file that could not be read is met first by the start-up's move, before this.
  services_.preferences.onTrouble([weak](const PreferenceTrouble& trouble) {
    // The trouble is copied into the posted job, since the reference need not outlive this call.
    MainExecutor::shared().post([weak, trouble] {
      if (auto self = weak.lock()) self->tellPreferencesTrouble(trouble);
    });
  });
  services_.shell.installMainMenu(mainMenuModel());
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
      if (!self) return;
      self->services_.statusItem.showMessage(
          "Tarvo AI",
          "The shortcut " + shortcut.displayText() + " could not be set: " +
              std::string(hotkeys::describe(outcome)) + ". Choose another one in Settings.",
          statusitem::MessageKind::warning);
    };
    // The callbacks are set before this first sync, so a shortcut problem raised during it already
    // reaches the tray message above.
    hotkeyManager_->sync();
  }
  services_.relayWarming.startObservingWake();
  services_.relayWarming.warmSoon();
  services_.history.prune(services_.clock.now());
  services_.assistantServer.start(
      [weak] {
        if (auto self = weak.lock()) self->flashSuccess();
      },
      [weak] {
        if (auto self = weak.lock()) self->flashWarning();
      });
  PreferenceDomain& prefs = services_.preferences;
  // A finished setup changes the policy at launch only for people who want the Dock entry.
  // Otherwise showOnboarding() switches to the regular policy itself once it has a window.
  if (prefs.boolOr("onboardingComplete", false)) {
    if (prefs.boolOr("showInDock", false)) setPolicy(ActivationPolicy::regular);
  } else {
    showOnboarding();
  }
  updater().start();
}

void AppDelegate::configureStatusItem() {
  // Set before the first use of the flasher, whose button function returns null while this is
  // false; the resting icon would otherwise have no button to go to.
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
  services_.statusItem.setMenuWillOpen([weak] {
    if (auto self = weak.lock()) self->menuWillOpen();
  });
  services_.statusItem.setOnActivate([weak](const std::string& id) {
    if (auto self = weak.lock()) self->activate(id);
  });
  services_.statusItem.setMenu(menu_);
  // Both refreshes write into menu_ by index without a size check, so they have to come after the
  // menu is built.
  refreshCaptureLine();
  refreshAccountLine();
}

void AppDelegate::updateItem(std::size_t index) {
  // Guards only the push to the tray. Callers that change menu_[index] first need the menu to be
  // built already.
  if (index < menu_.size()) services_.statusItem.updateItem(index, menu_[index]);
}

void AppDelegate::refreshAccountLine() {
  AccountMirror& mirror = services_.accountMirror;
  // Used twice: at once with the last known account state, then again when the refresh is done. It
  // captures nothing and takes the delegate as an argument, so the later call can pass the one it
  // has just locked.
  auto apply = [](AppDelegate& self, AccountMirror& m) {
    const MenuStatus::AccountItem item = MenuStatus::accountItem(m.state);
    self.menu_[StatusMenuIndex::account].title = item.title;
    self.menu_[StatusMenuIndex::account].enabled = item.enabled;
    self.updateItem(StatusMenuIndex::account);
  };
  apply(*this, mirror);
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  // The mirror is captured by reference and must outlive the refresh.
  mirror.refresh([weak, apply, &mirror] {
    if (auto self = weak.lock()) apply(*self, mirror);
  });
}

// The menu shows the last known line until the newest read lands; an earlier read landing late is
// dropped.
void AppDelegate::refreshCaptureLine() {
  // With reads 4 and 5 both under way the counter stands at 5, so read 4 is dropped whether it
  // lands before or after read 5.
  const std::uint64_t read = ++captureLineReads_;
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  services_.history.readLastCaptureLine([weak, read](std::string line) {
    auto self = weak.lock();
    if (!self || read != self->captureLineReads_) return;
    self->menu_[StatusMenuIndex::lastCapture].title = std::move(line);
    self->updateItem(StatusMenuIndex::lastCapture);
  });
}

void AppDelegate::setShortcut(hotkeys::HotkeyName name, const std::optional<hotkeys::Shortcut>& shortcut) {
  // Stored first, because the hotkey manager works from these same preferences when
  // shortcutsChanged() syncs it.
  hotkeys::setShortcut(name, shortcut, services_.preferences);
  shortcutsChanged();
}

void AppDelegate::shortcutsChanged() {
  if (hotkeyManager_) hotkeyManager_->sync();
  // Before launch there are no lines to retitle; configureStatusItem() reads the shortcuts itself
  // when it builds the menu.
  if (menu_.empty()) return;
  const auto shortcutText = [&](hotkeys::HotkeyName name) -> std::optional<std::string> {
    if (!hotkeyManager_) return std::nullopt;
    auto s = hotkeyManager_->shortcut(name);
    return s ? std::optional(s->displayText()) : std::nullopt;
  };
  menu_[StatusMenuIndex::captureNow].title = captureMenuTitle(shortcutText(hotkeys::HotkeyName::capture));
  updateItem(StatusMenuIndex::captureNow);
  menu_[StatusMenuIndex::pasteLast].title = pasteLastMenuTitle(shortcutText(hotkeys::HotkeyName::pasteLast));
  updateItem(StatusMenuIndex::pasteLast);
}

// Brings lines that may be out of date up to date as the menu opens. Shortcuts and the update line
// are settled before this returns; the capture and account lines show their last known text until
// their reads land.
void AppDelegate::menuWillOpen() {
  shortcutsChanged();
  menu_[StatusMenuIndex::checkForUpdates].enabled = updater().canCheckForUpdates();
  updateItem(StatusMenuIndex::checkForUpdates);
  services_.relayWarming.warmSoon();
  refreshCaptureLine();
  refreshAccountLine();
}

// An unknown id does nothing, and neither does openUpdate until presentUpdate() has stored an
// address.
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
    services_.shell.openURL(updateURL_);
  else if (id == StatusMenuAction::quit)
    services_.shell.quit();
}

void AppDelegate::checkForUpdates() {
  updater().checkForUpdates();
}

// An available update always gets its menu line, if the menu is built. After that, a check the
// person asked for shows its dialog whatever the result, while a background check shows one
// message per new version and is silent when it finds the same version again. The dialog does not
// mark a version as announced, so a later background check may still announce it.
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
    services_.shell.showUpdateDialog(result);
    return;
  }
  if (!available || result.entry.version == announcedVersion_) return;
  announcedVersion_ = result.entry.version;
  services_.statusItem.showMessage("Tarvo AI", updateAvailableText(result.entry.version),
                                   statusitem::MessageKind::information);
}

// ---- a press ----

void AppDelegate::captureNow() {
  services_.relayWarming.warmSoon();
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  Workspace* workspace = &services_.workspace;
  Clock* clock = &services_.clock;
  // The timeout handler holds the workspace and clock directly, so a timeout can be recorded even
  // when the delegate is gone; only the warning flash needs the delegate.
  auto hold = services_.gate.acquire([weak, workspace, clock](double elapsed) {
    CaptureGate::recordTimeout([clock] { return clock->now(); },
                               [workspace] { return frontmostAppName(*workspace); },
                               [weak] {
                                 if (auto self = weak.lock()) self->flashWarning();
                               },
                               elapsed);
  });
  // No hold means the gate refused this press. It is reported and dropped, not queued.
  if (!hold) {
    reportBusy();
    return;
  }
  std::shared_ptr<PressSources> press = services_.presses.makePress();
  CapturePipelineInputs inputs = press->inputs;
  // The application in front is read now, at the press, because another one may be in front by the
  // time the job runs. An empty id or name leaves the value makePress() supplied.
  if (auto front = services_.workspace.frontmostApplication()) {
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
  CaptureGate* gate = &services_.gate;
  CapturePresses* presses = &services_.presses;
  // The job does not use press by name; capturing it keeps the sources alive for as long as the
  // pipeline may need them. The gate and presses are plain pointers and must outlive the job.
  presses->spawn([gate, hold, inputs = std::move(inputs), press, presses, weak] {
    gate->runThenRelease(hold, [&](const std::shared_ptr<CaptureHold>& current) {
      presses->runPipeline(inputs);
      // The block captures by reference, so it depends on run() returning only after the block has
      // finished. A post() here would leave those references dangling.
      MainExecutor::shared().run([&] {
        // A press whose hold has been overtaken, for example after a timeout, must not touch the
        // menu.
        if (!current->isCurrent()) return;
        if (auto self = weak.lock()) {
          self->refreshChromeHint();
          // The press's row is in the log: its line is read now, so the menu opens with it rather
          // than growing while it shows.
          self->refreshCaptureLine();
        }
      });
    });
  });
}

// A refused press still leaves a trace: a warning flash and a "busy" row that carries the time and
// application but no duration.
void AppDelegate::reportBusy() {
  flashWarning();
  TimingRow row;
  row.ts = services_.clock.now();
  row.app = frontmostName();
  row.status = "busy";
  services_.history.appendRow(row);
}

void AppDelegate::refreshChromeHint() {
  const std::optional<std::string> note = services_.presses.chromeNote();
  auto& item = menu_[StatusMenuIndex::chromeHint];
  if (note && isChromeHintNote(*note)) {
    item.title = *note;
    item.hidden = false;
  } else {
    // A missing note, or one that is not a Chrome hint, hides the line. Its old title stays in
    // menu_ until the next hint replaces it.
    item.hidden = true;
  }
  updateItem(StatusMenuIndex::chromeHint);
}

// ---- paste-last ----

std::optional<std::string> AppDelegate::pasteText(Date reference) {
  if (CaptureRetention::current(services_.preferences) != CaptureRetention::off) {
    // Only the newest can qualify: any other is older still.
    if (std::optional<SavedCapture> saved = services_.history.newestSavedCapture()) {
      // The window is read again after the capture: a change meanwhile applies at once.
      const std::optional<std::string> raw = services_.preferences.string("captureRetention");
      // Only "7d" gives the week. An unset or unfamiliar value gets the one-day window.
      const double window = raw && *raw == "7d" ? kWeek : kDay;
      const auto earliest =
          reference - std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(window));
      // The limit itself still counts: with the one-day window and a reference of Tuesday 12:00, a
      // capture from Monday 12:00 qualifies and one from Monday 11:59 does not. A retention
      // switched to "off" since the first check rules the saved capture out.
      if (!(raw && *raw == "off") && saved->timestamp >= earliest) return std::move(saved->body);
    }
  }
  return services_.history.lastCaptureText();
}

// Lends the clipboard to the last capture: saves the current contents, writes the text, sends the
// paste keystroke, waits for the target to fetch it and puts the old contents back. Each way out
// passes through finish() exactly once, so a press gives one history row and one flash.
void AppDelegate::pasteLast() {
  pasteboard::Pasteboard& board = services_.pasteboard;
  const Date start = services_.clock.now();
  const std::string app = frontmostName();
  // The duration ends when the row is made. The exits that put the clipboard back make their row
  // first, so the time for that is not counted.
  auto rowWith = [&](std::string status) {
    TimingRow row;
    row.ts = start;
    row.app = app;
    row.totalMs = wholeMillisecondsSince(start, services_.clock.now());
    row.status = std::move(status);
    return row;
  };
  auto finish = [&](const TimingRow& row) {
    services_.history.appendRow(row);
    // Only the bare "paste" is a success; a status with a suffix, such as "paste:noaccess",
    // flashes the warning.
    if (row.status == "paste")
      flashSuccess();
    else
      flashWarning();
  };
  // Restores only while the clipboard still holds what we put there.
  auto restore = [&](const pasteboard::Snapshot& snapshot) {
    // Something the person copies during the wait therefore survives.
    if (board.ownsContents()) board.writeItems(snapshot);
  };

  // Checked before anything is read or written, so a press without permission leaves the clipboard
  // untouched.
  if (!services_.keyPoster.canPostEvents()) {
    finish(rowWith("paste:noaccess"));
    return;
  }
  const Date reference = services_.clock.now();
  const std::optional<std::string> text = pasteText(reference);
  if (!text) {
    finish(rowWith("paste:nocapture"));
    return;
  }
  // Taken before the write, which replaces these contents.
  const pasteboard::Snapshot snapshot = board.snapshot();
  const std::string block = OutputText::appendingFooter(*text);
  pasteboard::Item item;
  item.types.emplace_back(std::string(pasteboard::kPlainText), Bytes(block.begin(), block.end()));
  // The two further types travel in the same item as the text, so a single write offers all three.
  // This one is a bare marker without data.
  item.types.emplace_back(std::string(pasteboard::kTransientType), Bytes());
  const std::string hint = "secret";
  item.types.emplace_back(std::string(pasteboard::kPasswordManagerHint), Bytes(hint.begin(), hint.end()));
  if (!board.writeItems({item})) {
    const TimingRow row = rowWith("paste:pasteboardfailed");
    // Goes back without the ownership check in restore(): after a failed write this process may
    // not own the clipboard, and the check would then skip the repair.
    board.writeItems(snapshot);
    finish(row);
    return;
  }
  // Counted before the keystroke. A count taken afterwards could already include the target's
  // fetch, and the loop below would then wait up to its bound for a second one.
  const std::uint64_t fetchesBefore = services_.clipboardFetches.fetches();
  const keys::PostOutcome posted = services_.keyPoster.postPaste(Seconds(kModifierReleaseWait));
  if (posted != keys::PostOutcome::posted) {
    // Nothing was typed: not a success.
    const TimingRow row = rowWith("paste:noaccess");
    restore(snapshot);
    finish(row);
    return;
  }
  // The target fetches the text from this process: keep serving until it did (bounded).
  board.serveRequests(Seconds(kPasteMinimumWait));
  // Adds up the waits asked for instead of reading the clock. The minimum is served even if the
  // fetch comes at once; after that, each step is followed by a new look at the count, so the
  // total passes the bound by less than one step.
  double served = kPasteMinimumWait;
  while (served < kPasteFetchBound && services_.clipboardFetches.fetches() == fetchesBefore) {
    board.serveRequests(Seconds(kPasteServeStep));
    served += kPasteServeStep;
  }
  // The row still says "paste"; the trail tells that nothing arrived.
  if (services_.clipboardFetches.fetches() == fetchesBefore)
    TARVO_LOG(app, "paste-last: no application fetched the text");
  const TimingRow row = rowWith("paste");
  // Restoring any earlier could make the target paste the old contents.
  restore(snapshot);
  finish(row);
}

// ---- windows ----

void AppDelegate::setPolicy(ActivationPolicy policy) {
  policy_ = policy;
  services_.shell.applyActivationPolicy(policy);
}

bool AppDelegate::hasVisibleWindows() const {
  return (hub_ && hub_->isVisible()) || (onboarding_ && onboarding_->isVisible());
}

void AppDelegate::openHub(HubSection section) {
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  // The window is made once and reused, so its handlers are connected once; connecting them at
  // each opening would run them several times per event. If no window can be made, the policy
  // stays as it is.
  if (!hub_) {
    hub_ = services_.shell.makeHub();
    if (!hub_) return;
    QObject::connect(&hub_->selection(), &HubSelection::runSetupAgain, [weak] {
      if (auto self = weak.lock()) self->showOnboarding();
    });
    hub_->onClose = [weak] {
      if (auto self = weak.lock()) self->restoreAccessoryPolicyIfNoWindows();
    };
  }
  setPolicy(ActivationPolicy::regular);
  hub_->show(section);
  services_.shell.activateApplication();
  services_.relayWarming.warmSoon();
}

void AppDelegate::openAccount() {
  openHub(HubSection::settings);
  // openHub() leaves hub_ empty when the window could not be made.
  if (!hub_) return;
  // Set before the section is selected, so whatever reacts to the selection already finds the
  // account part pending.
  hub_->selection().setPendingSettingsSection(SettingsSection::account);
  hub_->selection().setCurrent(HubSection::settings);
}

void AppDelegate::showOnboarding() {
  if (onboarding_ && onboarding_->isVisible()) {
    onboarding_->show();  // raised and focused: activating the application alone moves no window here
    services_.shell.activateApplication();
    return;
  }
  // A closed onboarding window is not shown again but replaced by a new one. If that cannot be
  // made, the old pointer and the policy stay as they are.
  std::unique_ptr<OnboardingWindow> window = services_.shell.makeOnboarding();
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
  services_.shell.activateApplication();
}

void AppDelegate::restoreAccessoryPolicyIfNoWindows() {
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  // Posted so that the check runs after the close handler has returned. A window opened in the
  // meantime, such as the hub after onboarding, then counts as visible and keeps the regular
  // policy.
  MainExecutor::shared().post([weak] {
    auto self = weak.lock();
    if (!self || self->hasVisibleWindows()) return;
    if (self->services_.preferences.boolOr("showInDock", false)) return;
    self->setPolicy(ActivationPolicy::accessory);
  });
}

// ---- URLs, shut-down, re-open ----

void AppDelegate::handleOpenedURLs(std::vector<std::string> urls) {
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  for (auto& url : urls) {
    if (offerToBrowserSignIn(url)) continue;
    // Noted on arrival and carried along, because the browser sign-in may have stopped waiting by
    // the time the queue reaches this URL.
    const bool browserWaits = WaitingWebSignIns::count() > 0;
    services_.signInReturns.enqueue([weak, url = std::move(url), browserWaits] {
      if (auto self = weak.lock()) self->handleOneURL(url, browserWaits);
    });
  }
}

// Returns true only when a waiting browser sign-in took the URL; otherwise the caller queues it. A
// URL that does not parse is still offered.
bool AppDelegate::offerToBrowserSignIn(const std::string& url) {
  if (WaitingWebSignIns::count() == 0) return false;
  // An e-mailed link's code finishes the e-mail sign-in, never a browser one that happens to wait.
  const auto parsed = SignInCallback::parse(url, services_.signInReturns.urlScheme());
  if (parsed && parsed->kind == SignInReturn::Kind::code) return false;
  return WaitingWebSignIns::deliver(url);
}

// Handles one queued return. A code is redeemed through signInReturns, and its result is announced
// unless it was ignored. Any other return matters only while a sign-in is pending, and then ends
// as a failure with a sentence. A URL that does not parse is dropped without a message.
void AppDelegate::handleOneURL(const std::string& url, bool browserWaits) {
  const std::optional<SignInCallback::Return> parsed =
      SignInCallback::parse(url, services_.signInReturns.urlScheme());
  if (!parsed) return;
  NotificationCenter& center = services_.notifications;
  const std::string name(kSignInReturnedNotification);
  if (parsed->kind == SignInReturn::Kind::code) {
    SignInReturnResult result = services_.signInReturns.handleReturn(parsed->code);
    if (result.kind != SignInReturnResult::Kind::ignored) center.postOnMain(name, result);
    return;
  }
  const PendingLoad pending = services_.signInReturns.loadPending();
  // Tested before isPending(), so an unreadable store is reported as such and not mistaken for
  // having no sign-in pending.
  if (pending.isUnreadable()) {
    center.postOnMain(name, SignInReturnResult::failed(std::string(platformtexts::kKeychainUnreadable)));
    return;
  }
  if (!pending.isPending()) {
    // A browser sign-in came back after its screen went away: its tokens are not adopted, but the
    // person finished in the browser and is waiting for something to happen. While a sign-in
    // still waits, its screen says what to do.
    if (!browserWaits) tellToSignInAgain();
    return;
  }
  // A failure is worded by its code, so "rate_limited" gives "Too many attempts. Try again in a
  // few minutes." Any other kind of return gets the general try-again sentence.
  const std::string sentence = parsed->kind == SignInReturn::Kind::failure
                                   ? webSignInErrorMessage(parsed->code)
                                   : signInErrorMessage(RelayError::malformed());
  center.postOnMain(name, SignInReturnResult::failed(sentence));
}

void AppDelegate::tellToSignInAgain() {
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  // Posted so that the tray message comes from the main executor, wherever the queued return is
  // handled.
  MainExecutor::shared().post([weak] {
    if (auto self = weak.lock())
      self->services_.statusItem.showMessage("Tarvo AI", std::string(kLateBrowserReturn),
                                             statusitem::MessageKind::warning);
  });
}

void AppDelegate::tellPreferencesTrouble(const PreferenceTrouble& trouble) {
  // The flag covers the whole run: a second trouble is dropped even if it is of another kind.
  if (toldPreferencesTrouble_) return;
  toldPreferencesTrouble_ = true;
  services_.statusItem.showMessage("Tarvo AI", preferencesTroubleText(trouble),
                                   statusitem::MessageKind::warning);
}

void AppDelegate::applicationWillTerminate() {
  services_.assistantServer.stop();
  services_.relayWarming.stopObservingWake();
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindowsNow) {
  if (!hasVisibleWindowsNow) openHub(HubSection::home);
  // False in both cases: the delegate has opened the hub itself, or a window was already visible.
  return false;
}

}  // namespace tarvo
