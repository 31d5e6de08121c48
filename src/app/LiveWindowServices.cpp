/*
 * Owns the live objects behind the application's windows and hands them out as two bundles, one
 * for onboarding and one for the Hub. LiveWindowServices keeps them in a single Parts, built once;
 * onboarding and hub only fill a struct from its members, so both windows work with the same
 * permissions, preferences and background runner. The small classes before Parts implement the
 * pages' interfaces by forwarding to the platform, the stores and the preferences. The bundles
 * refer into Parts, so they must not be used once the LiveWindowServices that made them is gone.
 */
#include "app/LiveWindowServices.h"

#include <filesystem>
#include <system_error>
#include <thread>

#include <QApplication>

#include "account/SessionManager.h"
#include "app/AccessibilitySettings.h"
#include "app/AppShortcutControls.h"
#include "app/FeedUpdater.h"
#include "app/LiveSignIn.h"
#include "app/TrustProbe.h"
#include "capture/AXCapture.h"
#include "capture/ClipboardOutput.h"
#include "capture/ScreenshotCapture.h"
#include "core/LastCapture.h"
#include "core/TimingRow.h"
#include "core/VersionTexts.h"
#include "history/UsageStats.h"
#include "platform/ax/Accessibility.h"
#include "platform/bundle/Bundle.h"
#include "platform/fileevents/linux/InotifyFileEvents.h"
#include "platform/hotkeys/Hotkeys.h"
#include "platform/loginitem/linux/XdgAutostartLoginItem.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/screen/Screen.h"
#include "support/Clock.h"
#include "support/NotificationCenter.h"
#include "ui/help/HelpDiagnostics.h"
#include "ui/help/HelpView.h"
#include "ui/home/PermissionCardSheet.h"
#include "ui/settings/AssistantsPage.h"
#include "ui/state/AccountState.h"
#include "ui/state/HubWindowEvents.h"

namespace tarvo {
namespace {

// Gives an empty path when the link can't be read. Parts calls this once, to build the login item.
std::filesystem::path runningExecutable() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

// Looks the shortcut up at each call, so a change shows the next time a page asks. None when no
// shortcut is assigned.
std::optional<std::string> shortcutText(hotkeys::HotkeyName name, PreferenceDomain& preferences) {
  auto shortcut = hotkeys::currentShortcut(name, preferences);
  if (!shortcut) return std::nullopt;
  return shortcut->displayText();
}

// Gives each job a thread of its own that nobody joins. A job therefore has to own what it touches
// or be outlived by it, and an exception that escapes it ends the process.
class DetachedThreads final : public BackgroundWork {
 public:
  void run(std::function<void()> job) override { std::thread(std::move(job)).detach(); }
};

class LivePermissionCards final : public PermissionCards {
 public:
  LivePermissionCards(PreferenceDomain& preferences, MainExecutor& main, BackgroundWork& background,
                      DesktopPermissions& permissions)
      : preferences_(preferences), main_(main), background_(background), permissions_(permissions) {}
  SheetOverlay* present(QWidget* host, PermissionCard card, std::function<void()> onClose) override {
    // The lambdas bind the objects behind the reference members, not this LivePermissionCards, so
    // an open card depends on those objects and not on this one.
    PermissionCardServices services{
        .preferences = preferences_,
        .main = main_,
        .spawn = [&background = background_](std::function<void()> job) { background.run(std::move(job)); },
        .screenRecordingGranted = [&p = permissions_] { return p.screenRecordingGranted(); },
        .requestScreenRecording = [&p = permissions_] { p.requestScreenRecording(); },
        .openScreenRecordingPane = nullptr,
        .checkChrome = [&p = permissions_] { return p.checkChrome(); },
        .openAutomationPane = nullptr,
    };
    return presentPermissionCard(host, card, std::move(services), std::move(onClose));
  }

 private:
  PreferenceDomain& preferences_;
  MainExecutor& main_;
  BackgroundWork& background_;
  DesktopPermissions& permissions_;
};

class LiveSettingsSources final : public SettingsSources {
 public:
  std::filesystem::path timingsLog() override { return TimingRow::timingsFile(); }
  std::optional<std::int64_t> p90() override { return timingsP90(); }
  // The qualifier is needed: a bare versionLabel() would find this method again and recurse
  // without end.
  std::string versionLabel() override { return tarvo::versionLabel(); }
  QWidget* makeAssistants(const HubServices& services) override { return new AssistantsPage(services); }
};

// The stored readiness, session, shortcut and log, and the bundle's versions. Safe from any thread.
class LiveHelpSources final : public HelpSources {
 public:
  LiveHelpSources(std::shared_ptr<ax::Accessibility> accessibility, PreferenceDomain& preferences)
      : accessibility_(std::move(accessibility)), preferences_(preferences) {}
  std::optional<std::string> guideText() override { return helpGuideText(); }
  std::string collectDiagnostics() override {
    // Each fact gets its own function, and collect is left to make the text from them. The lambdas
    // capture the shared accessibility pointer and the preferences, not this object.
    HelpDiagnosticsSources s;
    // Asks the accessibility object directly, where LiveDesktopPermissions goes through the shared
    // TrustProbe.
    s.accessibilityTrusted = [a = accessibility_] { return a->isProcessTrusted(); };
    s.chromeReadiness = [&p = preferences_] { return loadChromeReadinessState(p); };
    s.session = [] { return homeSessionLoad(); };
    s.captureShortcut = [&p = preferences_] { return shortcutText(hotkeys::HotkeyName::capture, p); };
    s.timingsLog = [] { return timingsLogText(); };
    s.appVersion = [] { return appVersionString(); };
    s.osVersion = [] { return osVersionString(); };
    s.buildCommit = [] { return tarvo::buildCommit(bundle::info()); };
    return s.collect();
  }
  // Asks the event loop to end; the call itself returns to the caller first.
  void quit() override { QApplication::quit(); }

 private:
  std::shared_ptr<ax::Accessibility> accessibility_;
  PreferenceDomain& preferences_;
};

// The AT-SPI switch, the timings log, the clipboard, the kept capture, the sign-in screens and the
// stored shortcuts.
class LiveOnboardingSources final : public OnboardingSources {
 public:
  LiveOnboardingSources(pasteboard::Pasteboard& pasteboard, PreferenceDomain& preferences,
                        const SignInEnvironment& signIn, SignInModel::Runtime signInRuntime,
                        ShortcutControls& shortcuts)
      : pasteboard_(pasteboard),
        preferences_(preferences),
        signIn_(signIn),
        signInRuntime_(signInRuntime),
        shortcuts_(shortcuts) {}
  std::filesystem::path timingsLog() override { return TimingRow::timingsFile(); }
  bool keepsCapturesOnly() override { return isKeepOnly(preferences_); }
  std::optional<std::string> clipboardText() override {
    // Takes the first plain-text entry in snapshot order. An empty entry comes back as an empty
    // string; none means that no item offers plain text.
    for (const auto& item : pasteboard_.snapshot())
      for (const auto& [type, bytes] : item.types)
        if (type == pasteboard::kPlainText) return std::string(bytes.begin(), bytes.end());
    return std::nullopt;
  }
  std::optional<std::string> keptCaptureText() override {
    // The last capture's own text wins; the newest one in the store is looked up only when there
    // is none.
    if (auto text = lastCapture::text()) return text;
    if (auto saved = CaptureStore::newest()) return std::move(saved->body);
    return std::nullopt;
  }
  std::unique_ptr<SignInModel> makeSignIn() override {
    // Each call makes a new model that the caller owns, while the sign-in environment and the
    // runtime stay the same for all of them.
    return std::make_unique<SignInModel>(
        signIn_.modelDependencies(signInRuntime_, SignInModel::Mode::create, 15, false));
  }
  const MailApp& mailApp() override { return signIn_.mailApp; }
  std::optional<hotkeys::Shortcut> shortcut(hotkeys::HotkeyName name) override {
    return shortcuts_.shortcut(name);
  }

 private:
  pasteboard::Pasteboard& pasteboard_;
  PreferenceDomain& preferences_;
  // Refers to the environment held in Parts, which has to be built before this object and outlive
  // it. mailApp hands out a reference into it as well.
  const SignInEnvironment& signIn_;
  SignInModel::Runtime signInRuntime_;
  ShortcutControls& shortcuts_;
};

}  // namespace

SessionLoad LiveHomeSources::sessionLoad() {
  return homeSessionLoad();
}

void LiveHomeSources::launchRefresh() {
  // Called without a condition here: whether a refresh is due is left to the session manager.
  sessions_->refreshAtLaunchIfNeeded();
}

bool LiveHomeSources::imageReadingEnabled() {
  return ScreenshotCapture::imageReadingEnabled(preferences_);
}

std::optional<std::string> LiveHomeSources::captureShortcut() {
  // Shares shortcutText with pasteShortcut and the help diagnostics, so they all read the
  // assignment the same way.
  return shortcutText(hotkeys::HotkeyName::capture, preferences_);
}

std::optional<std::string> LiveHomeSources::pasteShortcut() {
  return shortcutText(hotkeys::HotkeyName::pasteLast, preferences_);
}

std::optional<CaptureStore::PruneNotice> LiveHomeSources::pruneNotice() {
  return CaptureStore::firstPruneNotice();
}

std::optional<RelayCause> LiveHomeSources::lastPressCause() {
  return lastCapture::pressCause();
}

std::string LiveHomeSources::timeZoneId() {
  return UsageStats::systemTimeZoneId();
}

std::filesystem::path LiveHomeSources::timingsLog() {
  return TimingRow::timingsFile();
}

std::filesystem::path LiveHomeSources::capturesFolder() {
  return CaptureStore::folder();
}

bool LiveDesktopPermissions::accessibilityTrusted() {
  return TrustProbe::shared(b_.accessibility).trusted();
}

void LiveDesktopPermissions::requestAccessibility() {
  // The backends must hold an accessibility, a screen and a workspace object: the methods of this
  // class dereference them as they are.
  requestAccessibilityPermission(*b_.accessibility);
}

void LiveDesktopPermissions::openAccessibilityPane() {
  openAccessibilitySettings();
}

bool LiveDesktopPermissions::screenRecordingGranted() {
  return b_.screen->preflightScreenCapture();
}

void LiveDesktopPermissions::requestScreenRecording() {
  b_.screen->requestScreenCapture();
}

ChromeJSCheckResult LiveDesktopPermissions::checkChrome() {
  return ChromeCapture::checkJavaScriptAccess(b_.chromeRunner, *b_.workspace);
}

// Holds everything the bundles refer to. Members are built in the order they are declared,
// whatever the initializer list says, and that order matters: background and permissions come
// before cards, and notifications, shortcuts, signIn and background before onboarding, because the
// later objects are handed the earlier ones. Destruction runs backwards, so a user goes before
// what it refers to. Keep a new member below whatever its constructor needs.
struct LiveWindowServices::Parts {
  Parts(HubBackends b, MainExecutor& main, Scheduler& scheduler, AccountMirror& statusMenuAccount,
        PreferenceDomain& preferences, std::shared_ptr<SessionManager> sessions)
      : backends(b),
        main(main),
        scheduler(scheduler),
        preferences(preferences),
        loginItem(runningExecutable()),
        signIn(liveSignInEnvironment(sessions, statusMenuAccount)),
        permissions(b),
        cards(preferences, main, background, permissions),
        home(preferences, sessions),
        help(b.accessibility, preferences),
        onboarding(*b.pasteboard, preferences, signIn, {main, scheduler, notifications, background},
                   shortcuts) {}
  HubBackends backends;
  // This reference and the two others passed in are not owned; the caller keeps those objects
  // alive for as long as Parts exists.
  MainExecutor& main;
  Scheduler& scheduler;
  NotificationCenter& notifications = NotificationCenter::defaultCenter();
  PreferenceDomain& preferences;
  // Lives for the run: a model's store watcher may outlive any one page.
  InotifyFileEvents fileEvents;
  HubWindowEvents hubWindow;
  AppShortcutControls shortcuts;
  loginitem::XdgAutostartLoginItem loginItem;
  SignInEnvironment signIn;
  DetachedThreads background;
  LiveDesktopPermissions permissions;
  LivePermissionCards cards;
  LiveHomeSources home;
  LiveSettingsSources settings;
  LiveHelpSources help;
  LiveOnboardingSources onboarding;
};

// Parts sits on the heap behind `parts_`, so its members keep their addresses for the references
// between them. The backends must hold a pasteboard, which Parts dereferences while it is built.
LiveWindowServices::LiveWindowServices(HubBackends backends, MainExecutor& main, Scheduler& scheduler,
                                       AccountMirror& statusMenuAccount, PreferenceDomain& preferences,
                                       std::shared_ptr<SessionManager> sessions)
    : parts_(std::make_unique<Parts>(std::move(backends), main, scheduler, statusMenuAccount, preferences,
                                     std::move(sessions))) {}

// Defined here, where Parts is complete; a unique_ptr cannot delete a type that is only declared.
LiveWindowServices::~LiveWindowServices() = default;

// Comes after construction, so the services can be built before there is a delegate. The pointer
// is handed on as a weak one, which by itself does not keep the delegate alive.
void LiveWindowServices::attachDelegate(std::weak_ptr<AppDelegate> delegate) {
  parts_->shortcuts.attach(std::move(delegate));
}

// Can be called again: each bundle is new but leads to the same objects in Parts.
OnboardingServices LiveWindowServices::onboarding() {
  Parts& p = *parts_;
  return OnboardingServices{.scheduler = p.scheduler,
                            .main = p.main,
                            .preferences = p.preferences,
                            .permissions = p.permissions,
                            .sources = p.onboarding,
                            .background = p.background};
}

// Most fields lead into Parts; the clock and the updater come from their own shared instances, and
// the pasteboard from the backends. A page that changes the preferences or shortcuts here
// therefore changes the ones onboarding reads.
HubServices LiveWindowServices::hub() {
  Parts& p = *parts_;
  return HubServices{.scheduler = p.scheduler,
                     .main = p.main,
                     .clock = Clock::system(),
                     .preferences = p.preferences,
                     .notifications = p.notifications,
                     .hubWindow = p.hubWindow,
                     .pasteboard = *p.backends.pasteboard,
                     .fileEvents = p.fileEvents,
                     .updater = FeedUpdater::shared(),
                     .shortcuts = p.shortcuts,
                     .loginItem = p.loginItem,
                     .signIn = p.signIn,
                     .background = p.background,
                     .permissions = p.permissions,
                     .cards = p.cards,
                     .home = p.home,
                     .settings = p.settings,
                     .help = p.help};
}

}  // namespace tarvo
