/*
 * Drives a real home page by clicking its child widgets over fake services, then checks the model,
 * the capture files, the pasteboard and the selection. The fixture keeps a log and captures in a
 * test home; a test writes its presses there, makes the page and calls showWindow, which shows it
 * and drains the executor by hand. Time moves only when a test advances the scheduler. Widgets
 * given to deleteLater go when a test sends the posted delete events, so that step comes before a
 * check that they are gone.
 */
#include "ui/home/HomePage.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "history/HistoryTestHome.h"
#include "platform/pasteboard/FakePasteboard.h"
#include "support/Clock.h"
#include "support/ManualExecutor.h"
#include "support/Scheduler.h"
#include "ui/home/HomeView.h"
#include "ui/shared/containers/SheetOverlay.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/state/HubWindowEvents.h"
#include "ui/testing/FakeHubServices.h"
#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

class HomePageTest : public ::testing::Test {
 protected:
  // The preferences pointer is built on an empty owner, so it refers to the test home's object
  // without ever deleting it. home_ is declared before fakes_ and thus outlives it. The session
  // starts signed in; a test that needs another sets it before the page is shown.
  HomePageTest() {
    // The test home's preferences, log and captures.
    fakes_.preferences = std::shared_ptr<FakePreferenceDomain>(std::shared_ptr<void>(), &home_.prefs());
    fakes_.home.log = home_.root() / "Library/Logs/Tarvo/timings.csv";
    fakes_.home.captures = captures();
    session_ = SessionLoad::signedIn(Session{"r", "a", "d", "Ada", std::nullopt});
  }

  fs::path captures() const { return home_.root() / "Library/Application Support/Tarvo/captures"; }
  // One delivered press with its saved capture.
  void savePress(int minute, const std::string& body) {
    char ts[32];
    // Minute 1 becomes 10:01:00. The log line and the file name get the same timestamp, and the
    // file's first line is a header that copying leaves out.
    std::snprintf(ts, sizeof ts, "2026-12-16T10:%02d:00Z", minute);
    logPress(ts, "Notes");
    testing::TestHome::write(captures() / (std::string(ts) + "-notes.txt"),
                             "# app=Notes path=ax status=ok totalMs=3 image=none\n" + body);
  }
  void logPress(const std::string& time, const std::string& app) {
    const fs::path log = home_.root() / "Library/Logs/Tarvo/timings.csv";
    // The header is written just once, when the log doesn't exist yet. Later calls append, so a
    // test can add a press while the page is up.
    if (!fs::exists(log)) testing::TestHome::write(log, std::string(TimingRow::kHeader) + "\n");
    std::ofstream(log, std::ios::app) << time << "," << app << ",ax,1,2,3,4,false,0,ok\n";
  }
  // With the error code passed in, a missing folder counts as 0 files instead of throwing.
  std::size_t captureFiles() const {
    std::error_code ec;
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(captures(), ec)) n += e.path().extension() == ".txt";
    return n;
  }

  std::unique_ptr<HomePage> makePage() {
    trusted_ = true;
    fakes_.cards.presenter = [](QWidget* host, PermissionCard card, std::function<void()> onClose) {
      // The button shows the card's raw value, so a test can tell which card was asked for.
      auto* done = new QPushButton(QString::fromUtf8(rawValue(card).data()));
      done->setObjectName(QStringLiteral("cardDone"));
      auto* sheet = new SheetOverlay(host->window(), done, SheetOverlay::Dismiss::none);
      QObject::connect(done, &QPushButton::clicked, sheet, [sheet, onClose = std::move(onClose)] {
        // Deletion is deferred because this runs inside a click on the sheet's own child, and
        // onClose is still to be called from this closure.
        sheet->deleteLater();
        onClose();
      });
      sheet->present();
      return sheet;
    };
    auto page = std::make_unique<HomePage>(selection_, fakes_.services(), std::nullopt, &window_);
    window_.resize(800, 900);
    page->resize(800, 900);
    return page;
  }
  // Shows the page and lets what its workers read land.
  void showWindow() {
    window_.show();
    executor_.drain();
  }
  template <class T = QWidget>
  T* find(HomePage& page, const QString& name) {
    return page.findChild<T*>(name);
  }

  // The order of these members matters: the application must exist before window_, which is a
  // widget, and the references below need fakes_ to be made first.
  QApplication& app_ = testing::guiTestApp();
  testing::TestHome home_;
  testing::FakeHubServices fakes_;
  ManualExecutor& executor_ = fakes_.main;
  ManualScheduler& scheduler_ = fakes_.scheduler;
  bool& trusted_ = fakes_.permissions.trusted;
  SessionLoad& session_ = fakes_.home.session;
  pasteboard::FakePasteboard& pasteboard_ = fakes_.pasteboard;
  HubSelection selection_;
  QWidget window_;
};

TEST_F(HomePageTest, RefreshesWhileShownAndWhileTheHubIsOpen) {
  auto page = makePage();
  EXPECT_EQ(page->model(), nullptr);  // made when first shown
  showWindow();
  ASSERT_NE(page->model(), nullptr);
  EXPECT_TRUE(page->model()->isRunning());
  EXPECT_EQ(find<TextBlock>(*page, QStringLiteral("cardTitle"))->text(), QStringLiteral("Ready"));

  // The signals are emitted by hand while the window stays shown, so only the page's handlers for
  // the Hub window can stop and start the model here.
  emit fakes_.hubWindow.willClose();
  EXPECT_FALSE(page->model()->isRunning());
  emit fakes_.hubWindow.shown();
  EXPECT_TRUE(page->model()->isRunning());
  HomeModel* model = page->model();
  page->hide();
  EXPECT_FALSE(model->isRunning());
  page->show();
  EXPECT_EQ(page->model(), model);  // one model for the page's life
  EXPECT_TRUE(model->isRunning());
}

TEST_F(HomePageTest, StatusCardLeadsToSettings) {
  session_ = SessionLoad::signedOut();
  auto page = makePage();
  showWindow();
  EXPECT_EQ(find<TextBlock>(*page, QStringLiteral("cardTitle"))->text(), QStringLiteral("Sign in to start"));
  find<QAbstractButton>(*page, QStringLiteral("cardButton"))->click();
  EXPECT_EQ(selection_.current(), HubSection::settings);
  EXPECT_EQ(selection_.pendingSettingsSection(), SettingsSection::account);
}

TEST_F(HomePageTest, AnOfferedCardShowsAsASheetUntilItClosesItself) {
  auto page = makePage();
  showWindow();
  // Sets the value on the model directly; the sheet appears through the change signal and the
  // render.
  page->model()->setPresentedCard(PermissionCard::chrome);
  ASSERT_TRUE(page->cardSheet());
  auto* done = page->cardSheet()->findChild<QPushButton*>(QStringLiteral("cardDone"));
  ASSERT_TRUE(done);
  EXPECT_EQ(done->text(), QStringLiteral("chrome"));
  done->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(page->cardSheet());
  EXPECT_EQ(page->model()->presentedCard(), std::nullopt);
}

TEST_F(HomePageTest, DismissingTheGuideIsRemembered) {
  auto page = makePage();
  showWindow();
  ASSERT_TRUE(find(*page, QStringLiteral("guide")));
  find<QAbstractButton>(*page, QStringLiteral("guideDismiss"))->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(find(*page, QStringLiteral("guide")));
  // Reads the same preferences object that the page wrote to.
  EXPECT_EQ(home_.prefs().boolean("homeFirstRunGuideDismissed"), true);
}

TEST_F(HomePageTest, ExpandCopyDeleteAndClearAll) {
  savePress(1, "First capture\nzebra42");
  savePress(2, "Second capture\nokapi7");
  savePress(3, "Third capture\nlemur3");
  auto page = makePage();
  showWindow();
  ASSERT_EQ(page->model()->entries().size(), 3u);
  // Entries run newest first, so index 0 is the press of minute 3, the "Third capture" that is
  // copied and deleted below.
  const std::string newest = page->model()->entries()[0].id;
  auto* row = find<QAbstractButton>(*page, QString::fromStdString("row:" + newest));
  ASSERT_TRUE(row);
  row->click();
  EXPECT_EQ(page->expandedID(), newest);
  auto* rowView = page->view()->activity()->row(newest);
  ASSERT_TRUE(rowView->detail()->isVisible());

  rowView->findChild<QAbstractButton*>(QStringLiteral("copyicon"))->click();
  EXPECT_EQ(pasteboard_.string(), "Third capture\nlemur3");
  EXPECT_EQ(rowView->findChild<QAbstractButton*>(QStringLiteral("copyicon"))->accessibleDescription(),
            QStringLiteral("Copied"));

  rowView->findChild<QAbstractButton*>(QStringLiteral("delete"))->click();
  // Of three files one is gone. Cancelling the confirmation below must leave these two, and
  // confirming it leaves none.
  EXPECT_EQ(captureFiles(), 2u);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  find<QAbstractButton>(*page, QStringLiteral("clearAll"))->click();
  ASSERT_TRUE(page->confirmation());
  // The confirmation names the whole folder it empties.
  const QString folder = QStringLiteral("~/Library/Application Support/Tarvo/captures");
  bool named = false;
  // Searches the accessible names, which hold the plain path. The full stop after the folder shows
  // that the name ends there and isn't part of a longer path.
  for (const TextBlock* text : page->confirmation()->findChildren<TextBlock*>())
    named = named || text->accessibleName().contains(folder + QStringLiteral("."));
  EXPECT_TRUE(named);
  page->confirmation()->findChild<QAbstractButton*>(QStringLiteral("cancel"))->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(page->confirmation());
  EXPECT_EQ(captureFiles(), 2u);

  find<QAbstractButton>(*page, QStringLiteral("clearAll"))->click();
  page->confirmation()->findChild<QAbstractButton*>(QStringLiteral("deleteAll"))->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(page->confirmation());
  EXPECT_EQ(captureFiles(), 0u);
  EXPECT_FALSE(find<QAbstractButton>(*page, QStringLiteral("clearAll"))->isEnabled());
  EXPECT_EQ(page->model()->entries().size(), 3u);  // the presses stay, without captures
}

// An expanded row stays the one expanded when a newer press arrives, even one of the same second.
TEST_F(HomePageTest, ExpandedRowStaysExpandedWhenAPressArrives) {
  savePress(1, "Older capture");
  // This press has no capture file, yet its row can still be expanded.
  logPress("2026-12-16T10:02:00Z", "Mail");
  auto page = makePage();
  showWindow();
  ASSERT_EQ(page->model()->entries().size(), 2u);
  const std::string mail = page->model()->entries()[0].id;
  find<QAbstractButton>(*page, QString::fromStdString("row:" + mail))->click();
  ASSERT_EQ(page->expandedID(), mail);

  // Safari gets the same second as Mail, so a row id made from the time alone would not tell them
  // apart. The list goes from Mail, Notes to Safari, Mail, Notes: Mail moves from index 0 to 1 and
  // must keep its id.
  logPress("2026-12-16T10:02:00Z", "Safari");
  // Two seconds are enough for the running model to read the log again.
  scheduler_.advance(Seconds(2.0));
  const auto& entries = page->model()->entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].app, "Safari");
  EXPECT_EQ(entries[1].id, mail);
  EXPECT_EQ(entries[1].app, "Mail");
  // Checks each row, not just Mail's, so a second expanded row would fail as well. The spoken
  // description and the visible detail must agree.
  for (const ActivityRow& entry : entries) {
    SCOPED_TRACE(entry.app);
    auto* row = find<QAbstractButton>(*page, QString::fromStdString("row:" + entry.id));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->accessibleDescription().endsWith(entry.app == "Mail" ? QStringLiteral(", expanded")
                                                                          : QStringLiteral(", collapsed")))
        << row->accessibleDescription().toStdString();
    EXPECT_EQ(page->view()->activity()->row(entry.id)->detail()->isVisible(), entry.app == "Mail");
  }
}

}  // namespace
}  // namespace tarvo
