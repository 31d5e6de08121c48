/*
 * Drives the permission card sheet through a fixture that supplies its services, so a test decides
 * what access and Chrome report and reads back what the sheet did. A Chrome check is held in two
 * stages: `spawn` only queues the job, and `finishChecks()` runs the queued jobs and then drains
 * the executor. Between a click and that call the sheet stays in its checking state, where the
 * tests look at it.
 */
#include "ui/home/PermissionCardSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "core/ChromeReadinessState.h"
#include "platform/prefs/FakePreferences.h"
#include "support/ManualExecutor.h"
#include "ui/shared/containers/SheetOverlay.h"
#include "ui/shared/indicators/OnboardingPill.h"
#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

// The service lambdas capture the fixture, so a sheet must not outlive it; each test keeps its
// sheet, or the window it is presented on, as a local.
class PermissionCardSheetTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::guiTestApp(); }

  PermissionCardServices services() {
    // `granted` and `result` are read when the sheet calls, not when the services are built, so a
    // test can change them under a live sheet.
    return PermissionCardServices{
        .preferences = prefs,
        .main = executor,
        .spawn = [this](std::function<void()> job) { jobs.push_back(std::move(job)); },
        .screenRecordingGranted = [this] { return granted; },
        .requestScreenRecording = [this] { calls.push_back("request"); },
        .openScreenRecordingPane = [this] { calls.push_back("pane"); },
        .checkChrome = [this] { return result; },
        .openAutomationPane = nullptr,
    };
  }
  void finishChecks() {
    // The list is emptied before its jobs run, so a job that spawned another would add to a fresh
    // vector and not to the one being walked.
    for (auto& job : std::exchange(jobs, {})) job();
    executor.drain();
  }
  template <class T = QWidget>
  static T* find(QWidget& root, const char* name) {
    // Searches all descendants, and gives null when none has both the name and the type.
    return root.findChild<T*>(QLatin1String(name));
  }
  // Return from inside the card, as a keyboard user would press it.
  static void pressReturn(QWidget& window, QWidget& inside) {
    // Focus takes hold only in a shown, active window, hence the order of these steps.
    window.show();
    QApplication::setActiveWindow(&window);
    inside.setFocus();
    QTest::keyClick(&inside, Qt::Key_Return);
  }

  FakePreferenceDomain prefs;
  ManualExecutor executor;
  std::vector<std::function<void()>> jobs;
  std::vector<std::string> calls;
  bool granted = false;
  ChromeJSCheckResult result = ChromeJSCheckResult::notRunning();
};

TEST_F(PermissionCardSheetTest, ScreenRecordingHintOnlyWithoutAccessAndReturnAllows) {
  for (const bool g : {true, false}) {
    granted = g;
    int closes = 0;
    PermissionCardSheet sheet(PermissionCard::screenRecording, services(), [&] { ++closes; });
    // The sheet is not shown yet, so isVisible() would be false for everything; isVisibleTo() asks
    // what would show along with it.
    EXPECT_EQ(find(sheet, "switchHint")->isVisibleTo(&sheet), !g);
    EXPECT_EQ(find(sheet, "footnote")->isVisibleTo(&sheet), !g);
    EXPECT_EQ(find<QAbstractButton>(sheet, "allow")->text(), QStringLiteral("Allow"));
    pressReturn(sheet, *find(sheet, "notNow"));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(prefs.boolOr(kScreenRecordingCardSeenKey, false));
  }
  // Granted the first time, which counts as asked: the second goes to the settings instead.
  EXPECT_EQ(calls, std::vector<std::string>{"pane"});
}

TEST_F(PermissionCardSheetTest, ChromeCheckSpinnerPillAndNoSettingsButton) {
  int closes = 0;
  PermissionCardSheet sheet(PermissionCard::chrome, services(), [&] { ++closes; });
  auto* check = find<QAbstractButton>(sheet, "check");
  auto* pill = find<OnboardingPill>(sheet, "pill");
  EXPECT_FALSE(pill->isVisibleTo(&sheet));
  EXPECT_FALSE(find(sheet, "checkSpinner")->isVisibleTo(&sheet));

  pressReturn(sheet, *find(sheet, "notNow"));  // Return is Check
  EXPECT_EQ(jobs.size(), 1u);
  EXPECT_FALSE(check->isEnabled());
  EXPECT_TRUE(check->text().isEmpty());
  EXPECT_TRUE(find(sheet, "checkSpinner")->isVisibleTo(&sheet));
  finishChecks();
  EXPECT_TRUE(check->isEnabled());
  EXPECT_EQ(check->text(), QStringLiteral("Check"));
  EXPECT_TRUE(pill->isVisibleTo(&sheet));
  EXPECT_EQ(pill->text(), QStringLiteral("Open Chrome first"));

  result = ChromeJSCheckResult::automationRefused("refused");
  check->click();
  // The old verdict goes at the click, before the new job has run.
  EXPECT_FALSE(pill->isVisibleTo(&sheet));
  finishChecks();
  EXPECT_EQ(pill->text(), QStringLiteral("refused"));
  // services() leaves openAutomationPane null, and a refusal then offers no button for it.
  EXPECT_FALSE(find(sheet, "openSettings")->isVisibleTo(&sheet));
  EXPECT_EQ(closes, 0);
}

TEST_F(PermissionCardSheetTest, PresentedSheetRemovesItselfWhenTheCheckSucceeds) {
  QWidget window;
  window.resize(900, 640);
  window.show();
  int closes = 0;
  result = ChromeJSCheckResult::allowed();
  // QPointer turns null when the overlay is destroyed, which the last expectation relies on.
  QPointer<SheetOverlay> overlay =
      presentPermissionCard(&window, PermissionCard::chrome, services(), [&] { ++closes; });
  ASSERT_TRUE(overlay);
  find<QAbstractButton>(*overlay, "check")->click();
  finishChecks();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(loadChromeReadinessState(prefs), ChromeReadinessState::ready);
  // No event loop runs here, so deferred deletions have to be delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(overlay);
}

}  // namespace
}  // namespace tarvo
