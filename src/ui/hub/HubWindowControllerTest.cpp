/*
 * Drives the Hub through real Qt widgets and checks what it announces and in which order, which
 * page it shows, and how long pages, sheets and observers live. The fixture's tests share one
 * controller with placeholder pages and one log that takes both notifications and signals. The
 * later tests build their own controllers, with small page factories or with the real Home and
 * Settings pages over fakes. A page that is left dies by deferred deletion and no event loop runs
 * here, so tests that check its end deliver those deletions by hand with sendPostedEvents.
 */
#include "ui/hub/HubWindowController.h"

#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "assistants/AssistantsModel.h"
#include "platform/secrets/FakeSecretStore.h"
#include "support/NotificationCenter.h"
#include "support/testing/TempDir.h"
#include "ui/home/HomePage.h"
#include "ui/hub/HubSidebarRows.h"
#include "ui/settings/AssistantsPage.h"
#include "ui/settings/SettingsView.h"
#include "ui/shared/containers/SheetOverlay.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/shared/theme/AppIcon.h"
#include "ui/shared/theme/Theme.h"
#include "ui/testing/FakeAccount.h"
#include "ui/testing/FakeHubServices.h"
#include "ui/testing/GuiTestApp.h"
#include "ui/testing/RenderedContrast.h"

namespace tarvo {
namespace {

// Counts every write of the selection, of either value, while `scope` lives.
void countWrites(HubSelection& selection, int& writes, QObject& scope) {
  // Both signals must have the same type for this list to compile. With `scope` as context the
  // connections end when it dies, so `writes` has to outlive `scope`; callers declare it first.
  for (auto signal : {&HubSelection::currentChanged, &HubSelection::pendingSectionChanged})
    QObject::connect(&selection, signal, &scope, [&writes] { ++writes; });
}

// Records the Hub's notifications and its signals in one sequence.
class HubWindowTest : public ::testing::Test {
 protected:
  // The members, `hub_` among them, are already built when this runs, so the log starts after the
  // controller's construction.
  void SetUp() override {
    testing::guiTestApp();
    for (auto name : {HubWindowController::kDidShowNotification, HubWindowController::kWillCloseNotification})
      tokens_.push_back(
          NotificationCenter::defaultCenter().addObserver(name, [this, name](const std::any& object) {
            // There is one Hub, so its notifications carry no object; this checks that on each
            // post, in whichever test it happens.
            EXPECT_FALSE(object.has_value());
            events_.emplace_back(name);
          }));
    QObject::connect(&hubEvents_, &HubWindowEvents::shown, [this] { events_.emplace_back("shown"); });
    QObject::connect(&hubEvents_, &HubWindowEvents::willClose, [this] { events_.emplace_back("willClose"); });
  }
  // The centre is shared by the whole process and the observers hold `this`. Left registered, they
  // would be called by the next test's window after this fixture is gone.
  void TearDown() override {
    for (auto t : tokens_) NotificationCenter::defaultCenter().removeObserver(t);
  }
  // Reads the title from the page's label, found by object name. A page without such a label gives
  // an empty text, so the comparison fails instead of the test crashing.
  QString pageTitle() {
    auto* title = hub_.rootView().page()->findChild<QLabel*>(QStringLiteral("pageTitle"));
    return title ? title->text() : QString();
  }

  QApplication& app_ = testing::guiTestApp();  // before any widget
  // Declared before `hub_`, which keeps a reference to it and so must be destroyed first.
  HubWindowEvents hubEvents_;
  HubWindowController hub_{hubEvents_};
  // Notification names and signal names in order of arrival. One list for both, so that a test can
  // see that the notification comes before its signal.
  std::vector<std::string> events_;
  std::vector<NotificationCenter::Token> tokens_;
};

TEST_F(HubWindowTest, HeaderAndFooterShowTheApplicationIcon) {
  ASSERT_FALSE(appIcon().isNull()) << "AppIcon.svg is among the resources";
  // The sides are in logical pixels, the ones a layout works in.
  for (const auto& [name, side] : {std::pair{"headerIcon", 24}, std::pair{"footerIcon", 16}}) {
    const auto* label = hub_.rootView().findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_TRUE(label) << name;
    const QImage image = label->pixmap().toImage();
    ASSERT_FALSE(image.isNull()) << name;
    // The image is counted in device pixels: at a ratio of 2 the 24 px header icon has to be
    // 48x48, or it would be drawn blurred.
    EXPECT_EQ(image.size(), QSize(side, side) * image.devicePixelRatio()) << name;
    // An image of the right size can still be fully transparent, so one pixel in the middle must
    // have some opacity.
    EXPECT_GT(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 0) << name << ": not blank";
  }
}

// The rows show our own symbols (no icon theme is needed), at a sidebar's row metrics; the name is
// 15 px; in both appearances the name, the footer and the selected row's label read at 4.5:1 or more,
// the selected row on the app's accent, focused or not.
TEST_F(HubWindowTest, SidebarDrawsItsSymbolsNameAndFooterReadably) {
  QListWidget* list = hub_.rootView().sidebarList();
  for (int row = 0; row < list->count(); ++row) {
    EXPECT_FALSE(list->item(row)->icon().isNull()) << "row " << row;
    EXPECT_EQ(list->visualItemRect(list->item(row)).height(), 28) << "row " << row;
  }
  EXPECT_EQ(list->iconSize(), QSize(16, 16));
  auto* name = hub_.rootView().findChild<TextBlock*>(QStringLiteral("appName"));
  ASSERT_TRUE(name);
  EXPECT_EQ(QFontInfo(name->font()).pixelSize(), 15);

  // Each appearance gets its own root view, built after the scope is set. Locals die in reverse
  // order, so the view is also gone before the scope ends.
  for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
    testing::AppearanceScope scope(appearance);
    HubSelection selection;
    HubRootView root(selection);
    root.resize(960, 680);
    root.show();
    const QImage shot = testing::rendered(root);
    const auto texts = root.findChildren<TextBlock*>();
    // Fixes the number first, since the loop below would pass without checking anything if no text
    // were found.
    ASSERT_EQ(texts.size(), 3) << "the name and two footer lines";
    for (const TextBlock* text : texts)
      EXPECT_GE(testing::textContrast(shot, *text, root), 4.5)
          << text->text().toStdString() << (appearance == Appearance::dark ? " dark" : " light");
    // Unfocused comes first: focus is given in the second turn and not taken back. The view is
    // rendered again each time because focus may change how the row is painted.
    for (bool focused : {false, true}) {
      if (focused) root.sidebarList()->setFocus();
      const QImage rows = testing::rendered(root);
      QListWidget* shown = root.sidebarList();
      // visualItemRect() answers in the list viewport's coordinates, while the picture is of the
      // whole root view, so the rectangle is moved by the viewport's place in the root.
      const QRect row = shown->visualItemRect(shown->currentItem())
                            .translated(shown->viewport()->mapTo(&root, QPoint(0, 0)));
      // The colour found most often in the row counts as its background, as the label and symbol
      // cover less of it. The contrast below is measured against this colour.
      const unsigned fill = testing::commonest(rows, row);
      SCOPED_TRACE(::testing::Message() << (appearance == Appearance::dark ? "dark" : "light")
                                        << (focused ? " focused" : " unfocused"));
      // QColor::rgb() sets the top byte to full opacity; the mask drops it so that only red, green
      // and blue are compared.
      EXPECT_EQ(fill, resolve(Theme::home::accent, appearance).rgb() & 0xFFFFFF);
      EXPECT_GE(testing::strongest(rows, row, fill), 4.5);
    }
  }
}

TEST_F(HubWindowTest, StartsHiddenOnHomeWithTitleAndSize) {
  EXPECT_FALSE(hub_.isVisible());
  EXPECT_EQ(hub_.selection().current(), HubSection::home);
  EXPECT_FALSE(hub_.selection().pendingSettingsSection());
  EXPECT_EQ(hub_.window().windowTitle(), "Tarvo AI");
  EXPECT_EQ(hub_.window().size(), QSize(960, 680));
  // The controller owns the window through a unique_ptr. A window that deleted itself on close
  // would leave that pointer dangling, and the next show would use freed memory.
  EXPECT_FALSE(hub_.window().testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_EQ(pageTitle(), "Home");
  EXPECT_TRUE(events_.empty());
}

// The menu bar is added before the first show, when the opening size is settled. It is the page
// area that must measure 960x680, so a bar inside the window makes the window taller and does not
// shrink the page.
TEST_F(HubWindowTest, PageAreaOpensAt960x680BesideAMenuBarAndKeepsAUserSize) {
  hub_.window().menuBar()->addMenu(QStringLiteral("Edit"));
  hub_.show(HubSection::home);
  EXPECT_EQ(hub_.rootView().size(), QSize(960, 680));
  EXPECT_EQ(hub_.rootView().minimumSize(), QSize(880, 600));

  // From here the window's own size is compared: a second show must not apply the opening size
  // again over what the user chose.
  hub_.window().resize(hub_.window().width() + 40, hub_.window().height());
  const QSize userSize = hub_.window().size();
  hub_.window().close();
  hub_.show(HubSection::help);
  EXPECT_EQ(hub_.window().size(), userSize);
}

TEST_F(HubWindowTest, ShowSelectsSectionAndPostsDidShowEachTime) {
  hub_.show(HubSection::settings);
  EXPECT_TRUE(hub_.isVisible());
  EXPECT_EQ(hub_.selection().current(), HubSection::settings);
  EXPECT_EQ(pageTitle(), "Settings");
  EXPECT_EQ(hub_.rootView().sidebarList()->currentRow(), 1);

  hub_.show(HubSection::help);  // already visible: switches the page and posts again
  EXPECT_EQ(pageTitle(), "Help");
  EXPECT_EQ(events_,
            (std::vector<std::string>{"Tarvo.hubWindowDidShow", "shown", "Tarvo.hubWindowDidShow", "shown"}));
}

// Each listener reads the selection at the moment it is called, so `seen` holds one entry from the
// notification and one from the signal. If show() announced before selecting, the entries would be
// the starting page, Home.
TEST_F(HubWindowTest, SelectionIsAlreadySetWhenDidShowArrives) {
  std::vector<HubSection> seen;
  auto token = NotificationCenter::defaultCenter().addObserver(
      HubWindowController::kDidShowNotification,
      [&](const std::any&) { seen.push_back(hub_.selection().current()); });
  QObject::connect(&hubEvents_, &HubWindowEvents::shown, [&] { seen.push_back(hub_.selection().current()); });
  hub_.show(HubSection::help);
  // Removed by hand because the observer writes to the local `seen`, while the centre lives on
  // after the test.
  NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(seen, (std::vector<HubSection>{HubSection::help, HubSection::help}));
}

TEST_F(HubWindowTest, ClosePostsWillCloseThenEmitsItOnce) {
  hub_.show(HubSection::home);
  // Drops the pair logged by the show, leaving only what closing adds.
  events_.clear();
  hub_.window().close();
  EXPECT_FALSE(hub_.isVisible());
  hub_.window().close();  // already hidden: nothing more
  EXPECT_EQ(events_, (std::vector<std::string>{"Tarvo.hubWindowWillClose", "willClose"}));
}

TEST_F(HubWindowTest, CloseWithNoListenerStillPosts) {
  // Cuts every connection from `hubEvents_`, the fixture's two recorders included. The
  // notification observers are registered with the centre and stay, so the log below holds the
  // posted name alone.
  hubEvents_.disconnect();
  hub_.show(HubSection::home);
  events_.clear();
  hub_.window().close();
  EXPECT_EQ(events_, (std::vector<std::string>{"Tarvo.hubWindowWillClose"}));
}

TEST_F(HubWindowTest, KeepsItsPageWhileHidden) {
  hub_.show(HubSection::settings);
  hub_.selection().setPendingSettingsSection(SettingsSection::account);
  // The pointer is kept to tell the same page from a new one of the same section: closing must
  // neither rebuild nor drop it.
  QWidget* page = hub_.rootView().page();
  hub_.window().close();

  EXPECT_EQ(hub_.selection().current(), HubSection::settings);
  EXPECT_EQ(hub_.selection().pendingSettingsSection(), SettingsSection::account);
  EXPECT_EQ(hub_.rootView().page(), page);
  EXPECT_EQ(pageTitle(), "Settings");

  hub_.show(HubSection::home);  // the next show sets the page anew
  EXPECT_TRUE(hub_.isVisible());
  EXPECT_EQ(pageTitle(), "Home");
}

TEST_F(HubWindowTest, SidebarRowsWriteTheSelection) {
  auto* list = hub_.rootView().sidebarList();
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), "Home");
  EXPECT_EQ(list->item(1)->text(), "Settings");
  EXPECT_EQ(list->item(2)->text(), "Help");

  // Counts both signals, so a row that also wrote the pending section would show up as a second
  // write.
  int writes = 0;
  QObject scope;
  countWrites(hub_.selection(), writes, scope);
  list->setCurrentRow(2);
  EXPECT_EQ(hub_.selection().current(), HubSection::help);
  EXPECT_EQ(pageTitle(), "Help");
  EXPECT_EQ(writes, 1);

  list->setCurrentRow(-1);  // deselection is ignored; the shown row comes back
  EXPECT_EQ(hub_.selection().current(), HubSection::help);
  EXPECT_EQ(list->currentRow(), 2);
  list->item(2)->setSelected(false);  // a toggle leaves the row selected too
  EXPECT_TRUE(list->item(2)->isSelected());
  // Still 1: putting the row back after a deselection must not go through the selection again, or
  // observers would hear of a change that never happened.
  EXPECT_EQ(writes, 1);
}

// Only a change of the current section replaces the page. A pending section is announced by a
// signal of its own, and the page on screen has to survive it to act on it.
TEST_F(HubWindowTest, PendingSectionAloneKeepsThePage) {
  hub_.show(HubSection::settings);
  QWidget* page = hub_.rootView().page();
  hub_.selection().setPendingSettingsSection(SettingsSection::chrome);
  EXPECT_EQ(hub_.rootView().page(), page);
}

TEST(HubWindowPages, FactoryBuildsEachPageAnewOnSwitch) {
  testing::guiTestApp();
  std::vector<HubSection> built;
  HubWindowEvents events;
  HubWindowController hub(events, [&](HubSection s, HubSelection&, QWidget* parent) -> QWidget* {
    built.push_back(s);
    return new QWidget(parent);
  });
  hub.show(HubSection::settings);
  hub.show(HubSection::settings);
  hub.selection().setCurrent(HubSection::home);
  // Home is built with the controller, Settings by the first show, nothing by the second show of
  // the same section, and Home once more by the write: three builds for four steps.
  EXPECT_EQ(built, (std::vector<HubSection>{HubSection::home, HubSection::settings, HubSection::home}));
}

// The page here is the button itself, so its click handler replaces the very widget whose click()
// is still running. Deleting it at once would return into a destroyed object, which is why the
// deletion is deferred.
TEST(HubWindowPages, AButtonOnAPageMaySwitchAwayFromIt) {
  testing::guiTestApp();
  HubWindowEvents events;
  HubWindowController hub(events, [](HubSection s, HubSelection& selection, QWidget* parent) -> QWidget* {
    auto* button = new QPushButton(QStringLiteral("Help"), parent);
    if (s == HubSection::home)
      QObject::connect(button, &QPushButton::clicked,
                       [&selection] { selection.setCurrent(HubSection::help); });
    return button;
  });
  hub.show(HubSection::home);
  // A QPointer turns null when its widget is destroyed, which makes the moment of deletion visible
  // below.
  QPointer<QWidget> home = hub.rootView().page();
  static_cast<QPushButton*>(home.data())->click();  // the old page outlives its own click
  // The switch itself is immediate; only the old page's deletion waits for the event delivered
  // next.
  EXPECT_EQ(hub.rootView().pageSection(), HubSection::help);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(home.isNull());
}

// The Hub over the real Home and Settings pages, on fakes; Help is a placeholder.
struct HubOverPages {
  // Fills in the fakes and then makes the services from them. Both pages are given the same log
  // path, and the card presenter puts up a plain sheet on the host's window whichever card is
  // asked for.
  static HubServices configured(testing::FakeHubServices& fakes, const testing::TempDir& home,
                                const testing::FakeAccount& account) {
    fakes.home.log = home.path() / "timings.csv";
    fakes.home.captures = home.path() / "captures";
    fakes.settings.log = fakes.home.log;
    fakes.signIn = account.environment();
    fakes.settings.assistants = [](const HubServices& services) { return new AssistantsPage(services); };
    fakes.cards.presenter = [](QWidget* host, PermissionCard, std::function<void()>) {
      auto* sheet =
          new SheetOverlay(host->window(), new QLabel(QStringLiteral("card")), SheetOverlay::Dismiss::none);
      sheet->present();
      return sheet;
    };
    return fakes.services();
  }

  testing::TempDir home;
  testing::FakeAccount account;
  testing::FakeHubServices fakes;
  // Its initialiser uses the three members above, and members are built in order of declaration,
  // so it has to stay below them.
  const HubServices services = configured(fakes, home, account);
  HubWindowEvents events;
  // The factory already runs while `hub` is being built, for Home, and reads `services`, so `hub`
  // stays last. It is then also destroyed first, taking its pages away while the services and
  // events they use still exist.
  HubWindowController hub{events, [this](HubSection s, HubSelection& selection, QWidget* parent) -> QWidget* {
                            if (s == HubSection::home)
                              return new HomePage(selection, services, std::nullopt, parent);
                            if (s == HubSection::settings)
                              return new SettingsView(selection, services, parent);
                            // With no page from the factory the Hub falls back to its placeholder.
                            return nullptr;
                          }};
};

// The tray menu can switch sections while a page shows a sheet, and the Hub deletes the page it
// leaves: the sheet, on the window and without a dismissal of its own, goes with the page.
TEST(HubWindowPages, ASheetOfAPageGoesWithIt) {
  testing::guiTestApp();
  struct Case {
    const char* sheet;
    HubSection section;
    std::function<void(QWidget* page)> present;
  };
  const Case cases[] = {
      {"Home's permission card", HubSection::home,
       [](QWidget* page) {
         // The casts in these cases hold because each case first shows the section whose page type
         // it names.
         static_cast<HomePage*>(page)->model()->setPresentedCard(PermissionCard::chrome);
       }},
      {"Settings' permission card", HubSection::settings,
       [](QWidget* page) { static_cast<SettingsView*>(page)->presentCard(PermissionCard::screenRecording); }},
      {"an Assistants sheet", HubSection::settings,
       [](QWidget* page) { page->findChild<AssistantsPage*>()->model().setIsAddingAssistant(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    // A new Hub for each case, so a sheet left by one case cannot be counted in the next.
    HubOverPages pages;
    HubWindowController& hub = pages.hub;
    hub.show(c.section);
    c.present(hub.rootView().page());
    QCoreApplication::processEvents();
    // Makes sure that a sheet is really up; otherwise finding none after the switch would prove
    // nothing.
    ASSERT_EQ(hub.window().findChildren<SheetOverlay*>().size(), 1);

    hub.selection().setCurrent(HubSection::help);
    // The old page only dies when its deferred deletion is delivered, and its sheet is expected to
    // go in the same step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(hub.window().findChildren<SheetOverlay*>().isEmpty());
  }
}

// The secret store is shared by the whole process, so a new fake is installed before a test and
// taken out after it. The cases inside one test share that store.
class HubIssuedToken : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::guiTestApp();
    SecretStore::installShared(std::make_shared<FakeSecretStore>());
  }
  void TearDown() override { SecretStore::installShared(nullptr); }
};

// A token is shown once, so a switch from outside the window leaves Settings and the token's sheet
// on screen until the person closes the sheet; after that, switches go as before.
TEST_F(HubIssuedToken, StaysOnScreenThroughASwitchUntilClosed) {
  struct Case {
    const char* how;
    std::function<void(HubWindowController&)> switchAway;
  };
  const Case cases[] = {
      {"the tray's Open Tarvo", [](HubWindowController& hub) { hub.show(HubSection::home); }},
      {"the tray's Help", [](HubWindowController& hub) { hub.show(HubSection::help); }},
      {"a write of the selection",
       [](HubWindowController& hub) { hub.selection().setCurrent(HubSection::help); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    HubOverPages pages;
    HubWindowController& hub = pages.hub;
    hub.show(HubSection::settings);
    AssistantsModel& model = hub.rootView().page()->findChild<AssistantsPage*>()->model();
    model.setNewAssistantName("Claude");
    model.confirmAdd();
    // The token is issued through work queued on the fake main queue, so the queue is run until
    // the model has it. Without a token the rest of the test has no meaning, hence the assert.
    ASSERT_TRUE(pages.fakes.main.drainUntil([&] { return model.justIssued().has_value(); }));
    QCoreApplication::processEvents();
    // Gives the sheet's text only when there is exactly one sheet, it is visible and it has a
    // snippet; otherwise an empty string. Comparing with `shown` therefore catches a sheet that
    // was closed, hidden, doubled or replaced by another token's.
    const auto snippet = [&hub] {
      const auto sheets = hub.window().findChildren<SheetOverlay*>();
      auto* text = sheets.size() == 1 ? sheets[0]->findChild<QLabel*>(QStringLiteral("snippet")) : nullptr;
      return text && sheets[0]->isVisible() ? text->text().toStdString() : std::string();
    };
    const std::string shown = snippet();
    ASSERT_FALSE(shown.empty());

    c.switchAway(hub);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // Page, selection and sidebar row must agree after a switch that was held back. Otherwise the
    // sidebar would mark a section that is not the one on screen.
    EXPECT_EQ(hub.rootView().pageSection(), HubSection::settings);
    EXPECT_EQ(hub.selection().current(), HubSection::settings);
    EXPECT_EQ(hub.rootView().sidebarList()->currentRow(), 1);
    EXPECT_EQ(snippet(), shown);
    // Without the sheet there may be no Done button to click; this case has already failed, and
    // the others can still run.
    if (snippet().empty()) continue;

    hub.window().findChild<QAbstractButton*>(QStringLiteral("done"))->click();
    QCoreApplication::processEvents();
    // The same switch that was held back above must now go through, which shows that the sheet
    // alone was the obstacle.
    c.switchAway(hub);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The cases lead to Home or to Help, so only leaving Settings is checked.
    EXPECT_NE(hub.rootView().pageSection(), HubSection::settings);
    EXPECT_TRUE(hub.window().findChildren<SheetOverlay*>().isEmpty());
  }
}

TEST(HubSelectionObservers, EndWithTheirConnectionOrOwner) {
  testing::guiTestApp();
  HubSelection selection;
  std::vector<std::string> calls;
  // Connected without a context object, so it lasts until this handle is disconnected or the
  // selection itself dies.
  const auto kept =
      QObject::connect(&selection, &HubSelection::currentChanged, [&] { calls.emplace_back("kept"); });
  {
    QObject scope;
    QObject::connect(&selection, &HubSelection::currentChanged, &scope,
                     [&] { calls.emplace_back("dropped"); });
  }
  auto* owner = new QObject;
  QObject::connect(&selection, &HubSelection::currentChanged, owner, [&] { calls.emplace_back("owned"); });
  selection.setCurrent(HubSection::help);
  delete owner;
  selection.setCurrent(HubSection::home);
  // The first write reaches "kept" and "owned", in order of connection; "dropped" ended with its
  // scope. The second comes after the owner's deletion and reaches "kept" alone.
  EXPECT_EQ(calls, (std::vector<std::string>{"kept", "owned", "kept"}));
  EXPECT_EQ(selection.observerCount(), 1);
  QObject::disconnect(kept);
  EXPECT_EQ(selection.observerCount(), 0);
}

// Each page observes the selection for as long as it lives; switching back and forth leaves one
// page and its observer besides the root view's.
TEST(HubSelectionObservers, PageSwitchesDoNotGrowTheList) {
  testing::guiTestApp();
  std::vector<HubSection> heard;
  HubWindowEvents events;
  HubWindowController hub(events, [&](HubSection s, HubSelection& selection, QWidget* parent) -> QWidget* {
    auto* page = new QWidget(parent);
    // The page is the context object, so both connections end when the page is destroyed and need
    // no disconnect of their own.
    for (auto signal : {&HubSelection::currentChanged, &HubSelection::pendingSectionChanged})
      QObject::connect(&selection, signal, page, [&heard, s] { heard.push_back(s); });
    return page;
  });
  hub.show(HubSection::home);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The count to return to: the root view's own connections and those of one page, taken once any
  // leftover page has been deleted.
  const int settled = hub.selection().observerCount();
  for (int i = 0; i < 10; ++i) {
    QSignalSpy gone(hub.rootView().page(), &QObject::destroyed);
    // The Hub starts on Home and even turns go to Settings, so each turn is a real change. The
    // last one, with i = 9, ends on Home again.
    hub.selection().setCurrent(i % 2 ? HubSection::home : HubSection::settings);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(gone.count(), 1) << i;
  }
  EXPECT_EQ(hub.selection().observerCount(), settled);
  // Drops what the switches themselves made the pages hear. Pages that were left but still
  // connected would answer the next write with extra entries.
  heard.clear();
  hub.selection().setPendingSettingsSection(SettingsSection::account);
  EXPECT_EQ(heard, (std::vector<HubSection>{HubSection::home})) << "only the page on screen";
}

TEST(HubSectionRaw, OnlyTheThreeTextsGiveASection) {
  struct Case {
    const char* raw;
    std::optional<HubSection> section;
  };
  // The match is exact: a capital letter, a trailing space and an empty text each give no section,
  // and neither does "account", which is a section within Settings.
  const Case cases[] = {{"home", HubSection::home}, {"settings", HubSection::settings},
                        {"help", HubSection::help}, {"Home", std::nullopt},
                        {"", std::nullopt},         {"home ", std::nullopt},
                        {"account", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(hubSectionFromRawValue(c.raw), c.section) << c.raw;
  // Also checks the way back: the text of each section must lead to that same section.
  for (HubSection s : kAllHubSections) EXPECT_EQ(hubSectionFromRawValue(rawValue(s)), s);
}

TEST(HubSidebarRows, ChoosingTheShownRowOrNoRowWritesNothing) {
  HubSelection selection;
  int writes = 0;
  QObject scope;
  countWrites(selection, writes, scope);
  // Row 0 is Home, where a new selection already stands, so nothing is written. Rows -1 and 3 lie
  // outside the rows 0 to 2 and give no section. Only row 1 brings a change, hence one write in
  // all.
  EXPECT_FALSE(chooseSidebarRow(selection, sectionAtRow(0)));
  EXPECT_FALSE(chooseSidebarRow(selection, sectionAtRow(-1)));
  EXPECT_FALSE(chooseSidebarRow(selection, sectionAtRow(3)));
  EXPECT_TRUE(chooseSidebarRow(selection, sectionAtRow(1)));
  EXPECT_EQ(selection.current(), HubSection::settings);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(sidebarSymbol(HubSection::help), "questionmark.circle");
}

}  // namespace
}  // namespace tarvo
