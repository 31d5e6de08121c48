/*
 * Exercises the Help page and its diagnostics report without real threads, clock or clipboard. The
 * page is built over fake services: pressing "Copy diagnostics" puts the collecting job in a list,
 * runJobs() runs it and drains the main executor, after which the report is on the fake
 * pasteboard, and a manual scheduler moves time. A test therefore clicks, then runs the jobs, then
 * advances, in that order. The report's own texts are tested directly, with no page.
 */
#include "ui/help/HelpView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "platform/pasteboard/FakePasteboard.h"
#include "support/ManualExecutor.h"
#include "support/Scheduler.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/testing/FakeHubServices.h"
#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

// Fixed answers for each source, so the report's text is predictable. With no log given, the
// timings source yields none, which the page tests see as "(none)".
HelpDiagnosticsSources fakeSources(std::optional<std::string> log = std::nullopt) {
  HelpDiagnosticsSources s;
  s.accessibilityTrusted = [] { return true; };
  s.chromeReadiness = [] { return ChromeReadinessState::notSetUp; };
  s.session = [] { return SessionLoad::unreadable(-25308); };
  s.captureShortcut = [] { return std::optional<std::string>("Super+'"); };
  s.timingsLog = [log] { return log; };
  s.appVersion = [] { return std::string("1.2.0"); };
  s.osVersion = [] { return std::string("6.1.0"); };
  s.buildCommit = [] { return std::string("abcdef0"); };
  return s;
}

class HelpViewTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::guiTestApp(); }

  std::unique_ptr<HelpView> make(std::optional<std::string> guide) {
    fakes.help.guide = guide;
    fakes.help.diagnostics = [sources = fakeSources()] { return sources.collect(); };
    fakes.background.runner = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    return std::make_unique<HelpView>(fakes.services());
  }
  void runJobs() {
    // The list is emptied before the loop, so a job that queues another cannot disturb the
    // iteration; the new one waits for the next call.
    for (auto& job : std::exchange(jobs, {})) job();
    executor.drain();
  }
  template <class T = QWidget>
  static T* block(QWidget& view, const QString& name) {
    return view.findChild<T*>(name);
  }

  testing::FakeHubServices fakes;
  // These references bind to parts of `fakes`, so `fakes` has to be declared above them: members
  // are initialized in declaration order.
  pasteboard::FakePasteboard& pasteboard = fakes.pasteboard;
  ManualExecutor& executor = fakes.main;
  ManualScheduler& scheduler = fakes.scheduler;
  std::vector<std::function<void()>> jobs;
  int& quits = fakes.help.quits;
};

TEST_F(HelpViewTest, GuideBlocksAndButtonRowInEveryCase) {
  struct Case {
    std::optional<std::string> guide;
    int blocks;
    bool missing;
  };
  // An empty guide is not a missing one: it gives no blocks and no message, while none gives the
  // message. The last text has blank lines between its parts, hence three blocks.
  const Case cases[] = {{std::nullopt, 0, true}, {"", 0, false}, {"# A\n\nb\n\n### C", 3, false}};
  for (const Case& c : cases) {
    auto view = make(c.guide);
    EXPECT_EQ(view->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^block:"))).size(), c.blocks);
    auto* missing = block<TextBlock>(*view, QStringLiteral("guideMissing"));
    ASSERT_EQ(bool(missing), c.missing);
    if (missing) {
      EXPECT_EQ(missing->text(), QStringLiteral("Tarvo's help guide could not be loaded."));
    }
    EXPECT_EQ(block<QAbstractButton>(*view, QStringLiteral("copyDiagnostics"))->text(),
              QStringLiteral("Copy diagnostics"));
    EXPECT_EQ(block<QAbstractButton>(*view, QStringLiteral("quit"))->text(), QStringLiteral("Quit Tarvo"));
    // isHidden() rather than isVisible(): the page is never shown here, so isVisible() would be
    // false whatever the mark's state.
    EXPECT_TRUE(block(*view, QStringLiteral("copied"))->isHidden());
  }
}

TEST_F(HelpViewTest, HeadingFontsAndBodyMarkup) {
  // One line break does not end a block, so "- item two" stays in the paragraph above it as part
  // of block 2.
  auto view = make("# Title\n\n### Deeper\n\nSome **bold**\n- item two");
  auto* title = block<TextBlock>(*view, QStringLiteral("block:0"));
  auto* deeper = block<TextBlock>(*view, QStringLiteral("block:1"));
  auto* body = block<QLabel>(*view, QStringLiteral("block:2"));
  ASSERT_TRUE(title && deeper && body);
  EXPECT_EQ(title->text(), QStringLiteral("Title"));
  EXPECT_TRUE(title->isHeading());
  EXPECT_EQ(title->font().pixelSize(), 17);
  EXPECT_EQ(title->font().weight(), QFont::Bold);
  EXPECT_EQ(deeper->font().pixelSize(), 13);
  EXPECT_EQ(deeper->font().weight(), QFont::DemiBold);
  EXPECT_EQ(body->textFormat(), Qt::RichText);
  EXPECT_TRUE(body->text().contains(QStringLiteral("<b>bold</b><br>- item two")));
  EXPECT_EQ(body->accessibleName(), QStringLiteral("Some bold\n- item two"));
}

TEST_F(HelpViewTest, CopiedMarkEndsTwoSecondsAfterTheFirstPress) {
  auto view = make("");
  auto* copy = block<QAbstractButton>(*view, QStringLiteral("copyDiagnostics"));
  auto* copied = block(*view, QStringLiteral("copied"));
  copy->click();
  EXPECT_TRUE(pasteboard.string().empty());  // collected off the GUI thread first
  runJobs();
  EXPECT_EQ(pasteboard.calls(), (std::vector<std::string>{"clear", "setString text/plain;charset=utf-8"}));
  const std::string report = pasteboard.string();
  EXPECT_TRUE(report.starts_with("Tarvo AI diagnostics\n")) << report;
  EXPECT_TRUE(report.ends_with("Recent timings (app, path, ms, status):\n  (none)")) << report;
  EXPECT_FALSE(copied->isHidden());

  // Reports land at 0 s and 1 s. The first one's timer hides the mark at 2 s, only one second
  // after the second report.
  scheduler.advance(Seconds(1));
  copy->click();
  runJobs();
  EXPECT_TRUE(view->copiedJustNow());
  scheduler.advance(Seconds(1));
  EXPECT_TRUE(copied->isHidden());
  EXPECT_FALSE(view->copiedJustNow());
  // The second report's own two seconds end at 3 s and must leave the hidden mark alone.
  scheduler.advance(Seconds(1));
  EXPECT_TRUE(copied->isHidden());
}

TEST_F(HelpViewTest, ReportLandsAfterThePageIsGone) {
  auto view = make("");
  block<QAbstractButton>(*view, QStringLiteral("copyDiagnostics"))->click();
  // The job outlives the page: the report still reaches the pasteboard, but no timer may be left
  // for a mark that no longer exists.
  view.reset();
  runJobs();
  EXPECT_TRUE(pasteboard.string().starts_with("Tarvo AI diagnostics"));
  EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(HelpViewTest, QuitAsksTheApplication) {
  auto view = make("");
  block<QAbstractButton>(*view, QStringLiteral("quit"))->click();
  EXPECT_EQ(quits, 1);
}

TEST(HelpDiagnosticsTest, StatusTexts) {
  struct Case {
    bool trusted;
    ChromeReadinessState chrome;
    SessionLoad session;
    std::optional<std::string> shortcut;
    StatusTileStates states;
  };
  const Case cases[] = {
      {true,
       ChromeReadinessState::ready,
       SessionLoad::signedIn({}),
       "Super+'",
       {"Granted", "Ready", "Signed in", "Super+'"}},
      {false,
       ChromeReadinessState::notChecked,
       SessionLoad::signedOut(),
       std::nullopt,
       {"Not granted", "Not checked", "Signed out", "Not set"}},
      {false,
       ChromeReadinessState::notSetUp,
       SessionLoad::unreadable(-25291),
       "Ctrl+K",
       {"Not granted", "Not set up", "Couldn't check", "Ctrl+K"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(statusTileStates(c.trusted, c.chrome, c.session, c.shortcut), c.states) << c.states.hotkey;
}

TEST(HelpDiagnosticsTest, CollectReadsTheLogOnce) {
  int reads = 0;
  HelpDiagnosticsSources sources = fakeSources();
  std::string log(TimingRow::kHeader);
  // Rows take 100 ms, 200 ms and so on up to 1200 ms. The last digit of the seconds wraps, so App9
  // is stamped :49 and App12 :42; App12 coming first below shows that the log's order counts, not
  // the stamps.
  for (int i = 1; i <= 12; ++i)
    log += "\n2026-12-16T07:51:4" + std::to_string(i % 10) + "Z,App" + std::to_string(i) + ",ax,1,2," +
           std::to_string(i * 100) + ",10,false,0,ok";
  sources.timingsLog = [&] {
    ++reads;
    return std::optional(log);
  };
  const std::string report = sources.collect();
  EXPECT_EQ(reads, 1);
  EXPECT_NE(report.find("p90 last 30: 1000 ms\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Account: Couldn't check\nHotkey: Super+'\n"), std::string::npos) << report;
  EXPECT_NE(report.find(":\n  App12, Text, 1200ms, ok\n"), std::string::npos) << report;
  // An early row has to be left out of the recent list; "App12," does not contain this text.
  EXPECT_EQ(report.find("App2,"), std::string::npos) << report;
}

}  // namespace
}  // namespace tarvo
