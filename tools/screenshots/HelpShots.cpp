// The Help page and the permission cards, alone and as a sheet over a window.
#include <QAbstractButton>
#include <QPainter>

#include "Shots.h"
#include "platform/prefs/FakePreferences.h"
#include "support/ManualExecutor.h"
#include "support/Scheduler.h"
#include "ui/help/HelpView.h"
#include "ui/home/PermissionCardSheet.h"
#include "ui/shared/containers/SheetOverlay.h"
#include "ui/shared/theme/Theme.h"
#include "ui/testing/FakeHubServices.h"

namespace tarvo::shots {
namespace {

// What the permission cards run on. Work a card spawns is kept in jobs until Host runs it by hand,
// which is how a check can be pictured while still under way.
struct Fakes {
  ManualExecutor main;
  ManualScheduler scheduler;
  FakePreferenceDomain preferences;
  std::vector<std::function<void()>> jobs;
};

// One instance serves all the card shots, so preferences and queued work carry over from one shot
// to the next.
Fakes& fakes() {
  static auto* f = new Fakes;  // lives for the whole run
  return *f;
}

// Fixed answers, so the diagnostics text does not depend on the machine that takes the pictures.
// The timings log is the one source that reports no value.
HelpDiagnosticsSources sources() {
  HelpDiagnosticsSources s;
  s.accessibilityTrusted = [] { return true; };
  s.chromeReadiness = [] { return ChromeReadinessState::ready; };
  s.session = [] { return SessionLoad::signedOut(); };
  s.captureShortcut = [] { return std::optional<std::string>("Super+'"); };
  s.timingsLog = [] { return std::optional<std::string>(); };
  s.appVersion = [] { return std::string("1.0.0"); };
  s.osVersion = [] { return std::string("6.1.0"); };
  s.buildCommit = [] { return std::string("abcdef0"); };
  return s;
}

// The hub is shared by the help shots, so the guide and the diagnostics are set again on each
// call; a missing guide in one shot does not leak into the next.
std::unique_ptr<QWidget> helpPage(bool guide, bool copied) {
  static auto* hub = new testing::FakeHubServices;  // lives for the whole run
  hub->help.guide = guide ? helpGuideText() : std::nullopt;
  hub->help.diagnostics = [] { return sources().collect(); };
  auto view = std::make_unique<HelpView>(hub->services());
  if (copied) {
    view->copyDiagnostics();
    // Runs what copying queued on the main executor, so the picture shows the page after that work
    // and not before it.
    hub->main.drain();
  }
  return view;
}

// The closures keep granted and result by value, since the card calls them after this function has
// returned.
PermissionCardServices cardServices(bool granted, ChromeJSCheckResult result) {
  Fakes& f = fakes();
  return PermissionCardServices{
      .preferences = f.preferences,
      .main = f.main,
      .spawn = [](std::function<void()> job) { fakes().jobs.push_back(std::move(job)); },
      .screenRecordingGranted = [granted] { return granted; },
      .requestScreenRecording = [] {},
      .openScreenRecordingPane = [] {},
      .checkChrome = [result] { return result; },
      .openAutomationPane = nullptr,
  };
}

// A stand-in window with a card presented over it; for the Chrome card, after Check when a
// result is given, still checking or with the outcome shown.
class Host final : public QWidget {
 public:
  // Three stages come from the last two arguments: no result leaves the card untouched, a result
  // alone clicks Check and stops while the job is queued, and finish also runs the job. The
  // notRunning fallback only fills the service when no check is made.
  Host(PermissionCard card, bool granted, std::optional<ChromeJSCheckResult> checked = std::nullopt,
       bool finish = false) {
    resize(900, 680);
    SheetOverlay* overlay = presentPermissionCard(
        this, card, cardServices(granted, checked.value_or(ChromeJSCheckResult::notRunning())), [] {});
    if (!checked) return;
    // The button is found by object name, so the card must have one called "check"; in the table
    // below only Chrome cards are given a result.
    overlay->findChild<QAbstractButton*>(QStringLiteral("check"))->click();
    if (!finish) return;
    // The list is emptied before the loop, so a job that spawns another adds to the new list and
    // not to the one being walked. The drain comes after, to deliver what the jobs post to the
    // main executor.
    for (auto& job : std::exchange(fakes().jobs, {})) job();
    fakes().main.drain();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), resolve(Theme::home::pageBackground, currentAppearance()));
  }
};

const QSize kPage{780, 680};
const QSize kWindow{900, 680};

const Register shots({
    {"help-page", [] { return helpPage(true, false); }, kPage},
    {"help-page-copied", [] { return helpPage(true, true); }, {780, 1180}},
    {"help-page-guide-missing", [] { return helpPage(false, false); }, {780, 200}},
    {"permission-screen-recording",
     [] { return std::make_unique<Host>(PermissionCard::screenRecording, false); }, kWindow},
    {"permission-screen-recording-granted",
     [] { return std::make_unique<Host>(PermissionCard::screenRecording, true); }, kWindow},
    {"permission-chrome", [] { return std::make_unique<Host>(PermissionCard::chrome, false); }, kWindow},
    {"permission-chrome-checking",
     [] { return std::make_unique<Host>(PermissionCard::chrome, false, ChromeJSCheckResult::notRunning()); },
     kWindow},
    {"permission-chrome-not-running",
     [] {
       return std::make_unique<Host>(PermissionCard::chrome, false, ChromeJSCheckResult::notRunning(), true);
     },
     kWindow},
    {"permission-chrome-setting-off",
     [] {
       return std::make_unique<Host>(PermissionCard::chrome, false, ChromeJSCheckResult::notAllowed(), true);
     },
     kWindow},
});

}  // namespace
}  // namespace tarvo::shots
