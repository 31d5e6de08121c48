// The Hub's settings page, whole, signed out and signed in, over in-memory preferences, keyring,
// relay and shortcuts.
#include <algorithm>

#include <QScrollArea>
#include <QVBoxLayout>

#include "Shots.h"
#include "core/TimingRow.h"
#include "platform/loginitem/LoginItem.h"
#include "platform/pasteboard/FakePasteboard.h"
#include "platform/prefs/FakePreferences.h"
#include "support/ManualExecutor.h"
#include "support/PlatformTexts.h"
#include "support/Scheduler.h"
#include "support/testing/TempDir.h"
#include "ui/settings/AccountSection.h"
#include "ui/settings/AssistantsPage.h"
#include "ui/settings/FakeShortcutControls.h"
#include "ui/settings/SettingsView.h"
#include "ui/state/HubSelection.h"
#include "ui/testing/FakeAccount.h"
#include "ui/testing/FakeHubServices.h"

namespace tarvo::shots {
namespace {

constexpr int kPageWidth = 780;  // the Hub's detail area at its opening size

struct Setup {
  bool signedIn = false;
  bool needsAttention = false;  // no trust, no screen grant, a failed Chrome read and a refused check
};

// Fills the fake services first, builds the page on them, then triggers the page's loads and
// drains their results, all in the constructor. The view is therefore complete before it is shown.
class SettingsShot final : public QWidget {
 public:
  explicit SettingsShot(const Setup& setup) {
    setAutoFillBackground(true);
    if (setup.signedIn) account_.storeSession(std::string("Ann"), "ann@example.com");
    const bool attention = setup.needsAttention;
    hub_.permissions.trusted = !attention;
    hub_.permissions.screenGranted = !attention;
    // Set for every shot, but it only shows where runChromeCheck() is called below.
    hub_.permissions.checkResult =
        ChromeJSCheckResult::automationRefused(std::string(platformtexts::kChromeAutomationRefusedGuidance));
    hub_.permissions.automationPane = true;
    hub_.permissions.screenRecordingPane = true;
    // The failed read reaches the page through a real timings file in the temporary directory, at
    // the path given to the settings just below. In the other shots nothing is written there.
    if (attention) {
      TimingRow row;
      row.app = "Google Chrome";
      row.path = CapturePath::chrome;
      row.status = "fallback:chrome-jsDisabled";
      TimingRow::appendToTimingsFile(row, log_.path() / "timings.csv");
    }
    hub_.settings.log = log_.path() / "timings.csv";
    hub_.signIn = account_.environment();
    // A fixed command path keeps the picture independent of where the program is installed.
    hub_.settings.assistants = [](const HubServices& services) -> QWidget* {
      return new AssistantsPage(services, [] { return std::string("/usr/lib/tarvo-ai/bin/tarvo-mcp"); });
    };
    page_ = new SettingsView(selection_, hub_.services());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);
    page_->accountSection().model().load();
    if (attention) page_->model().runChromeCheck();
    // What the page reads off the GUI thread lands before the shot.
    page_->model().refreshPermissions();
    page_->model().loadP90();
    // Has to come last: the results of the calls above wait on this executor until it is drained.
    hub_.main.drain();
  }
  // The page uses the services, selection and account held as members, so it goes before they do.
  ~SettingsShot() override { delete page_; }

  // A scroll area's own hint would cut the page off, so the height is asked of its content at the
  // page width. Content 1400 high gives 1400; content 500 high, or one reporting -1 because its
  // height does not depend on width, gives 600.
  QSize sizeHint() const override {
    QWidget* content = page_->scrollArea()->widget();
    return {kPageWidth, std::max(600, content->heightForWidth(kPageWidth))};
  }

 private:
  testing::FakeHubServices hub_;
  testing::TempDir log_{"tarvo-shots"};
  HubSelection selection_;
  testing::FakeAccount account_;
  SettingsView* page_ = nullptr;
};

// The setup is copied into the lambda, so each appearance gets a new page with its own fakes.
Shot shot(std::string name, Setup setup) {
  return {std::move(name), [setup] { return std::make_unique<SettingsShot>(setup); }, QSize()};
}

const Register shots({
    shot("settings-signed-out", {}),
    shot("settings-signed-in", {.signedIn = true}),
    shot("settings-needs-attention", {.needsAttention = true}),
});

}  // namespace
}  // namespace tarvo::shots
