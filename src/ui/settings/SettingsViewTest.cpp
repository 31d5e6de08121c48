/*
 * Tests the settings page as a whole widget running on fake services, after a plain table test of
 * the rules behind its two permission rows. The fixture fills in the fakes, builds a SettingsView
 * from them and finds controls by object name, so a test can press and read them. Time and
 * background work move by hand: scheduler.advance() moves the clock and settle() runs queued jobs
 * together with Qt events, which lets a test look at the page while a load is still waiting. The
 * glide and focus tests wait on Qt's real event loop as well. Whatever the page should find at its
 * start must be set before make().
 */
#include "ui/settings/SettingsView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "core/TimingRow.h"
#include "core/UpdateChecking.h"
#include "platform/loginitem/LoginItem.h"
#include "platform/prefs/FakePreferences.h"
#include "platform/prefs/Preferences.h"
#include "platform/webauth/WebAuthRunning.h"
#include "support/ManualExecutor.h"
#include "support/Scheduler.h"
#include "support/testing/TempDir.h"
#include "ui/settings/AccountSection.h"
#include "ui/settings/SettingsPermissions.h"
#include "ui/shared/buttons/HomeButton.h"
#include "ui/shared/buttons/KeyCapRecorder.h"
#include "ui/shared/buttons/ToggleSwitch.h"
#include "ui/shared/containers/CollapsibleBox.h"
#include "ui/shared/containers/PermissionRow.h"
#include "ui/shared/containers/SettingsSectionBox.h"
#include "ui/shared/indicators/StatusPill.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/Theme.h"
#include "ui/state/HubSelection.h"
#include "ui/state/HubWindowEvents.h"
#include "ui/testing/BackgroundQueue.h"
#include "ui/testing/FakeAccount.h"
#include "ui/testing/FakeHubServices.h"
#include "ui/testing/GuiTestApp.h"
#include "ui/testing/RenderedContrast.h"

namespace tarvo {
namespace {

// The accessibility row depends on trust alone, while the screen row combines the grant with the
// image switch. Without the grant, the switch decides between "Not needed" (off, neutral, no
// button) and "Off" (on, warning, with button); with the grant, the row reads "Granted" whatever
// the switch says.
TEST(SettingsPermissions, RowsFollowTrustTheScreenGrantAndTheImageSwitch) {
  struct Case {
    bool accessibility, screen, readScreens;
    QString accessibilityPill;
    SettingsPillTone accessibilityTone;
    bool accessibilityButton;
    QString screenPill;
    SettingsPillTone screenTone;
    // One expectation for three outputs: the row's button, the warning and the set-up offer must
    // appear and disappear together. Splitting them in the code under test means splitting this
    // column too.
    bool screenButtonWarningAndSetUp;
  };
  using T = SettingsPillTone;
  const Case cases[] = {
      {false, false, false, "Not granted", T::warning, true, "Not needed", T::neutral, false},
      {false, false, true, "Not granted", T::warning, true, "Off", T::warning, true},
      {true, true, false, "Granted", T::good, false, "Granted", T::good, false},
      {true, true, true, "Granted", T::good, false, "Granted", T::good, false},
      {true, false, true, "Granted", T::good, false, "Off", T::warning, true},
  };
  for (const Case& c : cases) {
    const auto p = SettingsPermissions::build(c.accessibility, c.screen, c.readScreens);
    const auto a = PermissionRow::pill(p.accessibility);
    const auto s = PermissionRow::pill(p.screenRecording);
    // Names the failing row by its three inputs as digits: 101 is trusted, no screen grant, switch
    // on.
    SCOPED_TRACE(::testing::Message() << c.accessibility << c.screen << c.readScreens);
    EXPECT_EQ(a, (PermissionRow::Pill{c.accessibilityPill, c.accessibilityTone}));
    EXPECT_EQ(p.accessibility.showsButton, c.accessibilityButton);
    EXPECT_EQ(s, (PermissionRow::Pill{c.screenPill, c.screenTone}));
    EXPECT_EQ(p.screenRecording.showsButton, c.screenButtonWarningAndSetUp);
    EXPECT_EQ(p.showsScreenRecordingWarning, c.screenButtonWarningAndSetUp);
    EXPECT_EQ(p.showsScreenRecordingSetUp, c.screenButtonWarningAndSetUp);
  }
}

// Stands for a browser sign-in that the user has not finished: run() only stores the completion,
// so the attempt stays open until cancel() ends it with an error. It never reports success by
// itself.
class HeldWebSignIn final : public WebAuthRunning {
 public:
  void run(const std::string&, std::function<void(WebAuthResult)> done) override {
    pending = std::move(done);
  }
  void cancel() override {
    // The completion is taken out before it is called. A second cancel() then finds nothing to
    // call, and a completion that starts another run() can store a new one without it being wiped
    // afterwards.
    if (auto done = std::exchange(pending, nullptr)) done(std::unexpected(WebSignInError::cancelled));
  }
  void setOnRefusedReturn(std::function<void(RefusedReturn)>) override {}
  std::function<void(WebAuthResult)> pending;
};

// The reference members are short names for fields inside `fakes`, so writing to `screenGranted`
// changes what the fake permissions hold. `fakes` has to stay declared first, since the references
// and `background` are initialised from it.
class SettingsViewTest : public ::testing::Test {
 protected:
  testing::FakeHubServices fakes;
  std::shared_ptr<FakePreferenceDomain>& prefs = fakes.preferences;
  ManualExecutor& main = fakes.main;
  ManualScheduler& scheduler = fakes.scheduler;
  NotificationCenter& center = fakes.notifications;
  testing::BackgroundQueue background{main};
  testing::TempDir dir;
  testing::FakeAccount account;
  HubSelection selection;
  loginitem::FakeLoginItem* login = &fakes.loginItem;
  testing::FakeUpdater& updater = fakes.updater;
  ChromeJSCheckResult& checkResult = fakes.permissions.checkResult;
  int& trustReads = fakes.permissions.trustReads;
  bool& screenGranted = fakes.permissions.screenGranted;
  // The cards asked for so far, oldest first; no card is really drawn. `closeSheet` holds the
  // close callback of the latest one, and calling it plays the user closing that card.
  std::vector<PermissionCard> sheets;
  std::function<void()> closeSheet;
  std::unique_ptr<SettingsView> page;

  void SetUp() override { testing::guiTestApp(); }
  // The page holds a reference to `selection` and works on the fakes, so it is destroyed here,
  // before any fixture member goes.
  void TearDown() override { page.reset(); }

  void make() { makeWith({}); }
  // Sets up the fakes, lets `adjust` have the last word, then builds the page. Called again in a
  // loop, it replaces the page: the new one is constructed before the old one is deleted, and
  // pointers found in the old page are dead afterwards. The fakes are not reset, so preferences,
  // `sheets` and counters carry over from one pass to the next.
  void makeWith(const std::function<void(testing::FakeHubServices&)>& adjust) {
    fakes.background.runner = background.runner();
    fakes.settings.log = log();
    fakes.signIn = account.environment();
    fakes.signIn.makeWebSignIn = [] { return std::make_shared<HeldWebSignIn>(); };
    fakes.permissions.automationPane = true;
    // Returns null because there is no overlay to hand back; the page must still count the card as
    // presented and react when `onClose` is called.
    fakes.cards.presenter = [this](QWidget*, PermissionCard card,
                                   std::function<void()> onClose) -> SheetOverlay* {
      sheets.push_back(card);
      closeSheet = std::move(onClose);
      return nullptr;
    };
    if (adjust) adjust(fakes);
    page = std::make_unique<SettingsView>(selection, fakes.services());
    page->resize(780, 500);
  }
  std::filesystem::path log() const { return dir.path() / "timings.csv"; }
  void showAndSettle() {
    page->show();
    settle();
  }
  // Works off the background queue, with Qt's pending events processed as part of it. It does not
  // advance `scheduler`, so timers that hang on the clock stay where they are.
  void settle() {
    background.settle([] { QCoreApplication::processEvents(); });
  }
  // Searches all descendants, not just direct children, and returns a match by object name. Names
  // such as "pill", "error" and "openSettings" are looked up inside a row, so pass that row as
  // `in`. A wrong name is recorded as a failure but does not stop the test, and the caller gets
  // null.
  template <class T = QWidget>
  T* find(const char* name, QWidget* in = nullptr) {
    T* w = (in ? in : page.get())->findChild<T*>(QString::fromUtf8(name));
    EXPECT_TRUE(w) << name;
    return w;
  }
  // Asks whether the widget would show if the page did, so a control scrolled out of the visible
  // area still counts as shown. Only a widget hidden itself, or inside a hidden parent below the
  // page, gives false.
  bool shown(const char* name, QWidget* in = nullptr) {
    QWidget* w = find(name, in);
    return w && w->isVisibleTo(page.get());
  }
  // Reads the text from whichever of the four kinds the widget is. Any other kind gives an empty
  // string, so comparing with "" would not tell a blank label from an unsupported widget.
  QString text(const char* name, QWidget* in = nullptr) {
    QWidget* w = find(name, in);
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* block = qobject_cast<TextBlock*>(w)) return block->text();
    if (auto* pill = qobject_cast<StatusPill*>(w)) return pill->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    return {};
  }
};

TEST_F(SettingsViewTest, SixSectionsInPageOrderWithTheHotkeyRows) {
  make();
  showAndSettle();
  QStringList titles;
  int lastY = -1;
  for (auto s : {SettingsSection::hotkey, SettingsSection::account, SettingsSection::assistants,
                 SettingsSection::permissions, SettingsSection::general, SettingsSection::diagnostics}) {
    SettingsSectionBox* box = page->box(s);
    ASSERT_TRUE(box);
    // Strictly greater, so two boxes at the same height fail as well; starting from -1 allows the
    // first box to sit at 0.
    EXPECT_GT(box->y(), lastY);
    lastY = box->y();
    titles << text("sectionTitle", box);
  }
  EXPECT_EQ(titles, (QStringList{"Hotkey", "Account", "Assistants", "Permissions", "General",
                                 "Your last 30 captures"}));
  EXPECT_TRUE(find("hotkey:capture"));
  EXPECT_TRUE(find("hotkey:pasteLast"));
  EXPECT_EQ(text("p90"), "p90 last 30: 812 ms");
  EXPECT_EQ(text("version"), "Version 1.0.0 (abc1234)");
}

// Three sources feed the row: the stored readiness, the newest Chrome capture in the log, and a
// check made on the page. The log can overrule the stored state both ways: "notSetUp" with a
// newest status of "ok" hides the set-up button, while "ready" with a fallback status brings it
// back along with a failure line.
TEST_F(SettingsViewTest, ChromeRowTable) {
  struct Case {
    ChromeReadinessState readiness;
    std::optional<std::string> newestStatus;  // of a Chrome row in the log
    std::optional<ChromeJSCheckResult> check;
    bool setUp;
    // Only empty or not empty matters here: "*" asks for some failure text without fixing its
    // wording, unlike `message`, which is compared exactly.
    QString failure;  // empty: no failure line
    QString message;  // empty: no message
    bool openSettings;
  };
  const Case cases[] = {
      {ChromeReadinessState::notChecked, std::nullopt, std::nullopt, false, "", "", false},
      {ChromeReadinessState::notSetUp, std::nullopt, std::nullopt, true, "", "", false},
      {ChromeReadinessState::notSetUp, "ok", std::nullopt, false, "", "", false},
      {ChromeReadinessState::ready, "fallback:chrome-notRunning", std::nullopt, true, "*", "", false},
      {ChromeReadinessState::notChecked, std::nullopt, ChromeJSCheckResult::automationRefused("refused"),
       false, "", "refused", true},
      {ChromeReadinessState::notChecked, std::nullopt, ChromeJSCheckResult::notRunning(), false, "",
       "Open Chrome first", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newestStatus.value_or("-") + " " + std::string(rawValue(c.readiness)));
    // Rows are appended to this file, so it is removed first; otherwise the status from an earlier
    // case would still be there for a case that expects no log.
    std::filesystem::remove(log());
    if (c.newestStatus) {
      TimingRow row;
      row.path = CapturePath::chrome;
      row.status = *c.newestStatus;
      TimingRow::appendToTimingsFile(row, log());
    }
    saveChromeReadinessState(*prefs, c.readiness);
    make();
    showAndSettle();
    QWidget* row = find("chromeRow");
    if (c.check) {
      // Set before the click, because the check is queued by it and carried out in settle().
      checkResult = *c.check;
      find<HomeButton>("check", row)->click();
      settle();
    }
    EXPECT_EQ(shown("setUpChrome", row), c.setUp);
    EXPECT_EQ(shown("chromeFailure", row), !c.failure.isEmpty());
    if (!c.failure.isEmpty()) {
      EXPECT_FALSE(text("chromeFailure", row).isEmpty());
    }
    EXPECT_EQ(shown("chromeMessage", row), !c.message.isEmpty());
    if (!c.message.isEmpty()) {
      EXPECT_EQ(text("chromeMessage", row), c.message);
    }
    EXPECT_EQ(shown("openSettings", row), c.openSettings);
    EXPECT_TRUE(shown("chromeExplanation", row));
    if (c.setUp) {
      find<HomeButton>("setUpChrome", row)->click();
      EXPECT_EQ(sheets.back(), PermissionCard::chrome);
      EXPECT_EQ(page->presentedCard(), PermissionCard::chrome);
      // Counted after the card has opened, so that only the read caused by closing it is measured.
      // Nothing is settled in between, so that read has to happen inside the close callback
      // itself.
      const int before = trustReads;
      closeSheet();  // closing the card reads the permissions again at once
      EXPECT_EQ(trustReads, before + 1);
      EXPECT_EQ(page->presentedCard(), std::nullopt);
    }
  }
}

TEST_F(SettingsViewTest, MissingScreenCaptureOffersSetUpAndASettingsButtonOnlyWhereThereIsAPlace) {
  screenGranted = false;
  for (const bool place : {false, true}) {
    makeWith([place](testing::FakeHubServices& f) { f.permissions.screenRecordingPane = place; });
    showAndSettle();
    QWidget* row = find("row:screenRecording");
    // "Off" rather than "Not needed" means the image switch counts as on, although the test never
    // sets it; a change of that starting value would break this test.
    EXPECT_EQ(text("pill", row), "Off");
    EXPECT_TRUE(shown("screenWarning", row));
    EXPECT_TRUE(shown("setUpScreenRecording", row));
    // `place` alone decides about this button; the warning and the set-up button above must show
    // in both passes.
    EXPECT_EQ(shown("openSettings", row), place);
    find<HomeButton>("setUpScreenRecording", row)->click();
    EXPECT_EQ(sheets.back(), PermissionCard::screenRecording);
  }
}

TEST_F(SettingsViewTest, TheCheckButtonTurnsIntoASpinnerAndCannotBePressedWhileACheckRuns) {
  make();
  showAndSettle();
  auto* check = find<HomeButton>("check");
  check->click();
  EXPECT_FALSE(check->isEnabled());
  EXPECT_TRUE(shown("checkSpinner"));
  check->click();
  // The check is still queued because settle() has not run yet. The second click fell on a
  // disabled button, which Qt ignores, so one job is waiting and not two.
  EXPECT_EQ(background.size(), 1u);
  settle();
  EXPECT_TRUE(check->isEnabled());
  EXPECT_FALSE(shown("checkSpinner"));
  EXPECT_EQ(text("pill", find("chromeRow")), "Ready");
}

TEST_F(SettingsViewTest, AccountChecksThenShowsTheSignedInLineWithTheFormCollapsed) {
  account.storeSession(std::string("Ann"), "ann@example.com");
  make();
  page->show();
  // Handles Qt events only and leaves the background queue alone, so the account load stays
  // unfinished and the checking state can be examined.
  QCoreApplication::processEvents();
  QWidget* section = find("accountSection");
  EXPECT_TRUE(shown("accountSpinner", section));
  EXPECT_FALSE(shown("checkingText", section));
  // The wait has two stages: a spinner alone at first, then, after a second on the manual clock,
  // the text in its place. A load that finishes sooner never shows the text.
  scheduler.advance(Seconds(1));
  EXPECT_FALSE(shown("accountSpinner", section));
  EXPECT_EQ(text("checkingText", section), "Checking your account…");
  auto* form = find<CollapsibleBox>("signInForm", section);
  EXPECT_EQ(form->height(), 0);
  // Height 0 alone would leave the fields reachable with the Tab key; being disabled keeps the
  // keyboard focus out of the collapsed form.
  EXPECT_FALSE(form->isEnabled());

  settle();
  EXPECT_FALSE(shown("checkingLine", section));
  QWidget* line = find("signedInLine", section);
  EXPECT_TRUE(line->isVisibleTo(page.get()));
  EXPECT_EQ(text("accountLine", line), "Ann · ann@example.com");
  EXPECT_EQ(text("pill", line), "Signed in");
  EXPECT_FALSE(shown("note", line));
  EXPECT_FALSE(shown("error", line));
  EXPECT_TRUE(form->isCollapsed());
  EXPECT_EQ(form->height(), 0);
  EXPECT_FALSE(form->isEnabled());
}

// The separator appears only between two non-empty parts. A name that is absent gives the e-mail
// address alone, and an empty name with an empty address hides the text while the "Signed in" pill
// remains.
TEST_F(SettingsViewTest, TheAccountLineLeavesOutWhatIsEmpty) {
  struct Case {
    std::optional<std::string> name;
    std::string email;
    QString line;  // empty: no account text, the pill alone
  };
  for (const Case& c :
       {Case{std::string("Ann"), "ann@example.com", "Ann · ann@example.com"},
        Case{std::nullopt, "ann@example.com", "ann@example.com"}, Case{std::string(), "", ""}}) {
    account.storeSession(c.name, c.email);
    make();
    showAndSettle();
    QWidget* line = find("signedInLine");
    EXPECT_EQ(shown("accountLine", line), !c.line.isEmpty()) << c.email;
    if (!c.line.isEmpty()) {
      EXPECT_EQ(text("accountLine", line), c.line);
    }
    EXPECT_TRUE(shown("pill", line));
  }
}

TEST_F(SettingsViewTest, SignOutRemovesTheSessionAndOpensTheForm) {
  account.storeSession(std::string("Ann"), "ann@example.com");
  make();
  showAndSettle();
  QWidget* line = find("signedInLine");
  find<HomeButton>("signOut", line)->click();
  settle();
  // Looks in the secret store itself, since a page that merely looked signed out would find the
  // session again at the next load.
  EXPECT_EQ(account.secrets->presence(keychain_items::session, "u"), secret_status::itemNotFound);
  EXPECT_FALSE(line->isVisibleTo(page.get()));
  auto* form = find<CollapsibleBox>("signInForm");
  EXPECT_FALSE(form->isCollapsed());
  EXPECT_TRUE(form->isEnabled());
  EXPECT_GT(form->height(), 0);
}

// The Sign out button goes away when pressed; the keyboard focus stays in the account section, on
// the form that takes its place, not on whatever control comes next on the page.
TEST_F(SettingsViewTest, AfterSignOutTheFocusStaysInTheAccountSection) {
  account.storeSession(std::string("Ann"), "ann@example.com");
  make();
  showAndSettle();
  page->activateWindow();
  // A widget has the keyboard focus only while its window is active, so without this wait the
  // hasFocus() check below could fail for reasons outside the page.
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  auto* signOut = find<HomeButton>("signOut");
  signOut->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(signOut->hasFocus());
  // Pressed by key rather than click(), so the button is used the way a keyboard user would, with
  // the focus on it when it disappears.
  QTest::keyClick(signOut, Qt::Key_Space);
  settle();
  ASSERT_FALSE(signOut->isVisible());
  QWidget* focus = QApplication::focusWidget();
  ASSERT_TRUE(focus);
  EXPECT_TRUE(find("signInForm")->isAncestorOf(focus))
      << focus->metaObject()->className() << " " << focus->objectName().toStdString();
}

// Home's "Sign in" opens the page at Account: the keyboard focus leaves the sidebar for the e-mail
// field as soon as the account check has found no session.
TEST_F(SettingsViewTest, OpenedAtAccountTheFocusGoesIntoTheEmailField) {
  make();
  QWidget window;
  auto* row = new QHBoxLayout(&window);
  auto* sidebar = new QListWidget;
  sidebar->addItem(QStringLiteral("Settings"));
  row->addWidget(sidebar);
  // The layout makes the page a child of `window`, which lives on the stack and would delete it at
  // the end of the test. That is why the page is detached again below.
  row->addWidget(page.get());
  window.resize(960, 680);
  selection.setPendingSettingsSection(SettingsSection::account);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // The focus is put in the sidebar before the account check has been settled, so a later focus in
  // the e-mail field can only have been moved there by the page.
  sidebar->setFocus(Qt::MouseFocusReason);
  settle();
  ASSERT_EQ(page->accountSection().model().phase().kind, SignInModel::Phase::Kind::signedOut);
  QWidget* focus = QApplication::focusWidget();
  QWidget* email = find("emailField");
  // The focus may sit on the named field or on a widget inside it, so both are accepted.
  EXPECT_TRUE(focus && (focus == email || email->isAncestorOf(focus)))
      << (focus ? focus->metaObject()->className() : "no focus");
  page->setParent(nullptr);  // the fixture deletes it
}

TEST_F(SettingsViewTest, ALinkSentShowsTheWholeForm) {
  make();
  showAndSettle();
  SignInModel& model = page->accountSection().model();
  model.setEmailField("ann@example.com");
  model.sendEmailLink();
  settle();
  ASSERT_EQ(model.phase().kind, SignInModel::Phase::Kind::linkSent);
  EXPECT_FALSE(shown("signedInLine"));
  auto* form = find<CollapsibleBox>("signInForm");
  EXPECT_FALSE(form->isCollapsed());
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(shown("linkSentCard", form));
}

// A failed attempt on top of an existing session must not end that session: the phase stays
// signedIn and the error appears under the account line. Cancelling is the user's own choice and
// takes the secondary text colour; a failed sign-out takes the error colour.
TEST_F(SettingsViewTest, UnderTheSignedInLineACancelledSignInIsMutedAndOtherErrorsAreNot) {
  account.storeSession(std::string("Ann"), "ann@example.com");
  make();
  showAndSettle();
  SignInModel& model = page->accountSection().model();
  // HeldWebSignIn keeps this attempt open, so there is still something to cancel on the next line.
  model.signInInBrowser(SignInMethod::google);
  model.cancelBrowserSignIn();
  settle();
  ASSERT_EQ(model.phase().kind, SignInModel::Phase::Kind::signedIn);
  auto* error = find<TextBlock>("error", find("signedInLine"));
  ASSERT_TRUE(error->isVisibleTo(page.get()));
  EXPECT_EQ(error->text(), "Sign-in was cancelled.");
  EXPECT_EQ(error->colour()->light, Theme::signIn::secondaryText.light);

  // Makes removing the session fail, so signing out cannot complete and the page has to go on
  // showing the user as signed in.
  account.secrets->failWith(FakeSecretStore::Op::remove, secret_status::internalError);
  find<HomeButton>("signOut", find("signedInLine"))->click();
  settle();
  ASSERT_EQ(model.phase().kind, SignInModel::Phase::Kind::signedIn);
  EXPECT_NE(error->text(), "Sign-in was cancelled.");
  EXPECT_EQ(error->colour()->light, Theme::signIn::error.light);
}

// Each request glides there (it is not there at once) and is then cleared.
TEST_F(SettingsViewTest, APendingSectionIsScrolledToOnceAndChromeMeansPermissions) {
  selection.setPendingSettingsSection(SettingsSection::diagnostics);
  make();
  page->resize(780, 300);  // short enough that every box can come to the top
  showAndSettle();
  // Position of a box inside the scrolled content, which is also the scroll bar value that brings
  // it to the top edge.
  auto top = [&](SettingsSection s) {
    return page->box(s)->mapTo(page->scrollArea()->widget(), QPoint()).y();
  };
  QScrollBar* bar = page->scrollArea()->verticalScrollBar();
  // Called straight after the request, before any event runs: a jump would be there already.
  auto arrived = [&] { return QTest::qWaitFor([&] { return !page->isScrolling(); }, 5000); };
  auto glidesTo = [&](int target) {
    EXPECT_NE(bar->value(), target) << "jumped";
    ASSERT_TRUE(arrived()) << "still scrolling";
    EXPECT_EQ(bar->value(), target);
  };
  // The request is cleared when the glide starts, not when it ends, so it cannot be picked up a
  // second time while the page is moving.
  EXPECT_EQ(selection.pendingSettingsSection(), std::nullopt);
  ASSERT_TRUE(arrived());
  // A box near the end may be unable to reach the top: with content 1000 high in a 300 high view
  // the bar stops at 700, even for a box at 800. The targets further down are not capped this way,
  // so they depend on the small height set above.
  EXPECT_EQ(bar->value(), std::min(bar->maximum(), top(SettingsSection::diagnostics)));
  ASSERT_GT(bar->value(), 0);

  selection.setPendingSettingsSection(SettingsSection::chrome);
  EXPECT_EQ(selection.pendingSettingsSection(), std::nullopt);
  glidesTo(top(SettingsSection::permissions));

  bar->setValue(0);
  selection.setCurrent(HubSection::settings);  // another write: nothing pending, no scroll
  // Gives a glide started by mistake time to move the bar before its value is checked.
  QTest::qWait(50);
  EXPECT_EQ(bar->value(), 0);
  selection.setPendingSettingsSection(SettingsSection::account);
  glidesTo(top(SettingsSection::account));
}

// The page goes while a shortcut is being recorded: the rows, which let our grabs go, go before the
// models they draw, and the grabs come back.
TEST_F(SettingsViewTest, ThePageGoesWhileAShortcutIsRecordedAndOurGrabsComeBack) {
  make();
  showAndSettle();
  find<KeyCapRecorder>("keycap")->click();
  ASSERT_EQ(fakes.shortcuts.paused, 1);
  page.reset();
  EXPECT_EQ(fakes.shortcuts.paused, 0);
}

// Two separate conditions stop the reading: the hub window closing, which is only signalled here
// while the page itself stays visible, and the page being hidden. With n reads after opening, the
// count goes n+1 after 2 s, stays there for 10 s with the hub closed, becomes n+2 at once when the
// hub returns, and stays there once the page is hidden.
TEST_F(SettingsViewTest, PermissionsAreReReadWhileThePageIsShownAndTheHubIsOpen) {
  make();
  showAndSettle();
  const int atShow = trustReads;
  EXPECT_GE(atShow, 1);
  scheduler.advance(Seconds(2));
  EXPECT_EQ(trustReads, atShow + 1);
  emit fakes.hubWindow.willClose();
  scheduler.advance(Seconds(10));
  EXPECT_EQ(trustReads, atShow + 1);
  emit fakes.hubWindow.shown();
  EXPECT_EQ(trustReads, atShow + 2);
  page->hide();
  scheduler.advance(Seconds(10));
  EXPECT_EQ(trustReads, atShow + 2);
}

// One wheel notch down over the middle of `control`; true when the control kept the event.
bool wheelOver(QWidget* control) {
  const QPointF at(control->width() / 2.0, control->height() / 2.0);
  QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(control, &wheel);
  return wheel.isAccepted();
}

TEST_F(SettingsViewTest, AWheelPassingOverAPickerScrollsOnAndChangesNothing) {
  make();
  showAndSettle();
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  for (const char* name : {"outputMode", "retention"}) {
    auto* picker = find<QComboBox>(name);
    const int before = picker->currentIndex();
    // Drops the writes made while the page was opening, so the list checked below holds only what
    // the wheel caused.
    prefs->clearWrites();
    EXPECT_EQ(picker->focusPolicy(), Qt::StrongFocus) << name;  // the wheel does not give it the focus
    EXPECT_FALSE(wheelOver(picker)) << name;                    // left to the page to scroll
    EXPECT_FALSE(picker->hasFocus()) << name;
    EXPECT_EQ(picker->currentIndex(), before) << name;
    EXPECT_TRUE(prefs->writes().empty()) << name;

    picker->setFocus();  // chosen on purpose: now the wheel picks
    ASSERT_TRUE(picker->hasFocus()) << name;
    EXPECT_TRUE(wheelOver(picker)) << name;
    // One notch down moves to the following entry, so this needs each picker to start above its
    // last one.
    EXPECT_NE(picker->currentIndex(), before) << name;
    picker->clearFocus();
  }
}

TEST_F(SettingsViewTest, RefreshingWritesNoPreferenceThatDidNotChange) {
  screenGranted = true;
  make();
  showAndSettle();
  // Lets a first timed refresh pass before counting, so writes that belong to opening the page are
  // not mistaken for repeated ones.
  scheduler.advance(Seconds(2));
  prefs->clearWrites();
  scheduler.advance(Seconds(10));  // five refreshes
  // Without this check the test would also pass if the refreshing had stopped, since then nothing
  // could be written either.
  EXPECT_TRUE(page->model().isRefreshing());
  EXPECT_EQ(prefs->writes(), std::vector<FakePreferenceDomain::Write>{});
  EXPECT_EQ(prefs->boolean(SettingsModel::kScreenRecordingRequestedKey), true);
}

TEST_F(SettingsViewTest, TheChromeRowShowsWhatTheChromeCardFoundOnceTheCardCloses) {
  saveChromeReadinessState(*prefs, ChromeReadinessState::notSetUp);
  make();
  showAndSettle();
  QWidget* row = find("chromeRow");
  EXPECT_EQ(text("pill", row), "Not set up");
  find<HomeButton>("setUpChrome", row)->click();
  saveChromeReadinessState(*prefs, ChromeReadinessState::ready);  // what the card's check stores
  closeSheet();
  // Read without settle(): the close callback has to take up the stored state and redraw the row
  // before it returns.
  EXPECT_EQ(text("pill", row), "Ready");
  EXPECT_FALSE(shown("setUpChrome", row));
}

TEST_F(SettingsViewTest, GeneralControlsWriteAtOnce) {
  int setups = 0;
  make();
  showAndSettle();
  auto* output = find<QComboBox>("outputMode");
  EXPECT_EQ(output->currentText(), "Copy to clipboard");
  output->setCurrentIndex(1);
  // Qt sends activated() only for a choice made by the user, not for setCurrentIndex(), so the
  // signal is emitted by hand after the index is set.
  emit output->activated(1);
  EXPECT_EQ(prefs->string("outputMode"), "keepOnly");
  auto* retention = find<QComboBox>("retention");
  EXPECT_EQ(retention->currentText(), "24 hours");
  retention->setCurrentIndex(0);
  emit retention->activated(0);
  EXPECT_EQ(prefs->string("captureRetention"), "off");

  auto* launch = find<QAbstractButton>("launchAtLogin");
  launch->click();
  EXPECT_TRUE(login->enabled);
  // From here the fake login item refuses changes. The click asks to turn the entry off, that
  // fails, and the switch has to show the real state again instead of the one clicked.
  login->fails = true;
  launch->click();
  EXPECT_TRUE(launch->isChecked());  // the entry stayed, so the switch springs back

  find<QAbstractButton>("showInDock")->click();
  EXPECT_EQ(prefs->boolean("showInDock"), true);

  auto* updates = find<HomeButton>("checkForUpdates");
  EXPECT_FALSE(updates->isEnabled());
  updater.started = true;
  // The updater's start is not announced to the page; hiding and showing it makes it look again
  // and enable the button.
  page->hide();
  page->show();
  ASSERT_TRUE(updates->isEnabled());
  updates->click();
  EXPECT_EQ(updater.checks, 1);

  find<HomeButton>("runSetupAgain")->click();  // no listener: nothing happens
  QObject::connect(&selection, &HubSelection::runSetupAgain, [&] { ++setups; });
  find<HomeButton>("runSetupAgain")->click();
  EXPECT_EQ(setups, 1);
}

// In both appearances the page's texts read at 4.5:1 or more, and a switch's track (off as well as
// on) and a picker's edge stand out from the page at 3:1 or more.
TEST_F(SettingsViewTest, TextsAndSwitchesReadInBothAppearances) {
  for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
    testing::AppearanceScope scope(appearance);
    const char* look = appearance == Appearance::dark ? " dark" : " light";
    make();
    showAndSettle();  // as the screenshots are made: shown, then as tall as the whole page
    // Makes the page as tall as its content at this width, so that no section is scrolled out of
    // the picture being measured.
    page->resize(780, page->scrollArea()->widget()->heightForWidth(780));
    settle();
    const auto switches = page->findChildren<ToggleSwitch*>();
    ASSERT_GE(switches.size(), 3);
    for (bool on : {false, true}) {
      for (ToggleSwitch* toggle : switches) {
        // Without blocking the signals, setChecked() would reach the page's handlers and write
        // settings; only the drawing is wanted here.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(on);
      }
      const QImage shot = testing::rendered(*page);
      for (const ToggleSwitch* toggle : switches) {
        if (!toggle->isVisibleTo(page.get())) continue;
        const QRect area = testing::areaOf(*toggle, *page);
        const int trackLeft = area.right() - ToggleSwitch::kTrackWidth - 1;
        const int trackTop = area.top() + (area.height() - ToggleSwitch::kTrackHeight) / 2;
        // The pixel just above the control's top left corner gives the page colour that the track
        // and the label are compared with.
        const unsigned pageColour = testing::rgbAt(shot, area.topLeft() - QPoint(0, 1));
        // The track is right-aligned and centred vertically. The strip leaves out 9 px at both
        // ends, keeping clear of the corners, and is 3 px high, so a track drawn a pixel lower
        // than computed is still hit.
        const QRect topEdge(trackLeft + 9, trackTop, ToggleSwitch::kTrackWidth - 18, 3);
        EXPECT_GE(testing::strongest(shot, topEdge, pageColour), 3.0)
            << toggle->text().toStdString() << (on ? " on" : " off") << look;
        const QRect label(area.left(), area.top(), trackLeft - ToggleSwitch::kGap - area.left(),
                          area.height());
        EXPECT_GE(testing::strongest(shot, label, pageColour), 4.5) << toggle->text().toStdString() << look;
      }
    }
    const QImage shot = testing::rendered(*page);
    const auto pickers = page->findChildren<QComboBox*>();
    ASSERT_EQ(pickers.size(), 2);
    for (const QComboBox* picker : pickers) {
      const QRect area = testing::areaOf(*picker, *page);
      const unsigned pageColour = testing::rgbAt(shot, area.topLeft() - QPoint(0, 1));
      // Starts and ends 4 px from the corners and is a single pixel thick, so it measures the
      // border itself. The top and the left edge must both reach 3:1.
      const QRect topEdge(area.left() + 4, area.top(), area.width() - 8, 1);
      const QRect leftEdge(area.left(), area.top() + 4, 1, area.height() - 8);
      for (const QRect& edge : {topEdge, leftEdge})
        EXPECT_GE(testing::strongest(shot, edge, pageColour), 3.0)
            << picker->objectName().toStdString() << look;
    }
    for (const TextBlock* text : page->findChildren<TextBlock*>())
      if (text->isVisibleTo(page.get()) && !text->text().isEmpty()) {
        EXPECT_GE(testing::textContrast(shot, *text, *page), 4.5) << text->text().toStdString() << look;
      }
    // Destroyed while `scope` still holds this appearance, so no page lives on into the other one.
    page.reset();
  }
}

// Without a feed the button can never work: it stays disabled and says why, to the pointer and to
// screen readers; a configured updater that has not started yet says nothing.
TEST_F(SettingsViewTest, CheckForUpdatesSaysWhyItIsDisabledForGood) {
  for (bool configured : {false, true}) {
    updater.configured = configured;
    make();
    showAndSettle();
    auto* updates = find<HomeButton>("checkForUpdates");
    EXPECT_FALSE(updates->isEnabled());
    // The updater has not started in either pass, so the button is disabled both times and only
    // the tooltip differs: empty when a feed is configured, an explanation when not.
    EXPECT_EQ(updates->toolTip().isEmpty(), configured);
    EXPECT_EQ(updates->accessibleDescription(), updates->toolTip());
    if (!configured) {
      EXPECT_TRUE(updates->toolTip().contains("no update feed")) << updates->toolTip().toStdString();
    }
  }
}

}  // namespace
}  // namespace tarvo
