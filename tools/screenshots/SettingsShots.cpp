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
#include "platform/prefs/Preferences.h"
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

namespace tarvo::shots {
namespace {

constexpr int kPageWidth = 780;  // the Hub's detail area at its opening size

struct Setup {
  bool signedIn = false;
  bool needsAttention = false;  // no trust, no screen grant, a failed Chrome read and a refused check
};

class SettingsShot final : public QWidget {
 public:
  explicit SettingsShot(const Setup& setup) {
    setAutoFillBackground(true);
    Preferences::setFactory([prefs = prefs_](std::string_view) { return prefs; });
    if (setup.signedIn) account_.storeSession(std::string("Ann"), "ann@example.com");
    SettingsView::Environment e;
    e.model.main = &main_;
    e.model.scheduler = &scheduler_;
    e.model.runOffMain = [](std::function<void()> work) { work(); };
    const bool attention = setup.needsAttention;
    e.model.accessibilityTrusted = [attention] { return !attention; };
    e.model.screenRecordingPreflight = [attention] { return !attention; };
    e.model.chromeCheck = [] {
      return ChromeJSCheckResult::automationRefused(
          std::string(platformtexts::kChromeAutomationRefusedGuidance));
    };
    e.openAutomationPane = [] {};
    e.openScreenRecordingPane = [] {};
    e.model.loginItem = std::make_shared<loginitem::FakeLoginItem>();
    if (attention) {
      TimingRow row;
      row.app = "Google Chrome";
      row.path = CapturePath::chrome;
      row.status = "fallback:chrome-jsDisabled";
      TimingRow::appendToTimingsFile(row, log_.path() / "timings.csv");
    }
    e.model.timingsLog = [this] { return log_.path() / "timings.csv"; };
    e.signIn = account_.environment();
    e.shortcuts = shortcuts_;
    e.p90 = [] { return std::optional<std::int64_t>(812); };
    e.versionLabel = [] { return std::string("Version 1.0.0 (abc1234)"); };
    e.notifications = &center_;
    e.makeAssistants = [this]() -> QWidget* {
      return new AssistantsPage(pasteboard_, [] { return std::string("/usr/lib/tarvo-ai/bin/tarvo-mcp"); });
    };
    page_ = new SettingsView(selection_, std::move(e));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);
    page_->accountSection().model().load();
    if (attention) page_->model().runChromeCheck();
    main_.drain();
  }
  ~SettingsShot() override {
    delete page_;
    Preferences::resetForTests();
  }

  QSize sizeHint() const override {
    QWidget* content = page_->scrollArea()->widget();
    return {kPageWidth, std::max(600, content->heightForWidth(kPageWidth))};
  }

 private:
  std::shared_ptr<FakePreferenceDomain> prefs_ = std::make_shared<FakePreferenceDomain>();
  testing::TempDir log_{"tarvo-shots"};
  ManualExecutor main_;
  ManualScheduler scheduler_;
  NotificationCenter center_;
  HubSelection selection_;
  testing::FakeAccount account_;
  pasteboard::FakePasteboard pasteboard_;
  std::shared_ptr<FakeShortcutControls> shortcuts_ = std::make_shared<FakeShortcutControls>();
  SettingsView* page_ = nullptr;
};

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
