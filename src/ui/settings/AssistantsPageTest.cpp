/*
 * Drives the assistants page through its real widgets, found by object name, against fake
 * preferences, secrets, pasteboard and time. The fixture builds the page on first use; settle then
 * runs the model's pending work and the queued redraw, so it must stand between an action and a
 * check that depends on either. Results are checked both on screen and in the fakes behind it,
 * such as the stored token or the copied item. The pill's wording is tested apart, without a page.
 */
#include "ui/settings/AssistantsPage.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "assistants/AssistantsModel.h"
#include "core/KeychainStore.h"
#include "platform/pasteboard/FakePasteboard.h"
#include "platform/prefs/FakePreferences.h"
#include "platform/secrets/FakeSecretStore.h"
#include "support/ManualExecutor.h"
#include "support/Scheduler.h"
#include "ui/settings/AddAssistantSheet.h"
#include "ui/settings/AssistantRow.h"
#include "ui/settings/ClientConfigurationSnippet.h"
#include "ui/shared/containers/SheetOverlay.h"
#include "ui/shared/indicators/StatusPill.h"
#include "ui/shared/text/TextBlock.h"
#include "ui/testing/FakeHubServices.h"
#include "ui/testing/GuiTestApp.h"

namespace tarvo {
namespace {

using Tone = SettingsPillTone;

// The space in the folder name checks that the snippet carries such a path unchanged.
const std::string kBridge = "/opt/Tarvo AI/bin/tarvo-mcp";

class AssistantsPageTest : public ::testing::Test {
 protected:
  // The shared store and executor are set before a test can create the page, whose model works
  // with them.
  void SetUp() override {
    testing::guiTestApp();
    SecretStore::installShared(secrets_);
    MainExecutor::setShared(&main_);
  }
  void TearDown() override {
    // The page goes while the fake store is still installed, so nothing it does on the way out
    // meets a missing one.
    page_.reset();
    SecretStore::installShared(nullptr);
  }
  // Built lazily so that a test can first set a preference or clear bridge_. The lambda reads
  // bridge_ on each call, so a later change is seen as well.
  AssistantsPage& page() {
    if (!page_) {
      page_ = std::make_unique<AssistantsPage>(hub_.services(), [this] { return bridge_; });
      page_->resize(700, 500);
      page_->show();
      settle();
    }
    return *page_;
  }
  // Lets the model's secrets work finish and the page draw what it published.
  void settle() {
    // Waits on the model first, because finishing its work may queue a redraw; processEvents then
    // runs that zero-delay timer. The other order could leave the page a step behind. A failed
    // ASSERT here ends settle only, not the calling test.
    ASSERT_TRUE(main_.drainUntil([&] { return !page_->model().isWorking(); }));
    QCoreApplication::processEvents();
  }
  template <class T = QWidget>
  T* find(const char* name) {
    // Searches from the window because the sheets are its children, not the page's.
    return page().window()->findChild<T*>(QString::fromLatin1(name));
  }
  // Goes through the whole add flow and leaves the token sheet open. The type matters in the
  // lookup of "name": an AssistantRow has a TextBlock with that same object name.
  void add(const QString& name) {
    find<QAbstractButton>("addAssistant")->click();
    settle();
    find<QLineEdit>("name")->setText(name);
    find<QAbstractButton>("add")->click();
    settle();
  }
  std::string copied() {
    const auto items = pasteboard_.snapshot();
    // Anything but exactly one item gives an empty string, so a stray second item fails the
    // comparison with the snippet.
    if (items.size() != 1) return {};
    for (const auto& [type, bytes] : items[0].types)
      if (type == pasteboard::kPlainText) return std::string(bytes.begin(), bytes.end());
    return {};
  }

  // Declared before page_, as are the fakes, so they are destroyed after it; the page's lambda and
  // references point to them.
  std::optional<std::string> bridge_ = kBridge;
  testing::FakeHubServices hub_;
  std::shared_ptr<FakeSecretStore> secrets_ = std::make_shared<FakeSecretStore>();
  ManualExecutor& main_ = hub_.main;
  pasteboard::FakePasteboard& pasteboard_ = hub_.pasteboard;
  std::unique_ptr<AssistantsPage> page_;
};

TEST(AssistantRowTest, PillTable) {
  AssistantGrant grant{.id = "A", .name = "Claude"};
  EXPECT_EQ(AssistantRow::pill(grant), (AssistantRow::Pill{"Never called", Tone::neutral}));
  grant.lastCallAt = std::chrono::system_clock::now();
  const auto called = AssistantRow::pill(grant);
  EXPECT_TRUE(called.text.startsWith(QStringLiteral("Last called "))) << called.text.toStdString();
  // Asks for more than four characters after the prefix, which shows a date was added without
  // tying the test to a locale's format.
  EXPECT_GT(called.text.size(), QStringLiteral("Last called ").size() + 4);
  EXPECT_EQ(called.tone, Tone::good);
  // lastCallAt is still set here, so this also checks that being revoked wins over having been
  // called.
  grant.revoked = true;
  EXPECT_EQ(AssistantRow::pill(grant), (AssistantRow::Pill{"Revoked", Tone::neutral}));
}

TEST_F(AssistantsPageTest, WithoutAssistantsTheMasterSwitchIsDisabledInItsStoredPosition) {
  // Set before the first find, which is what creates the page.
  hub_.preferences->set(kAssistantsEnabledKey, true);
  EXPECT_TRUE(find("empty")->isVisible());
  auto* master = find<QAbstractButton>("masterSwitch");
  EXPECT_FALSE(master->isEnabled());
  EXPECT_TRUE(master->isChecked());
}

TEST_F(AssistantsPageTest, AddIsEnabledOnlyForANameAndReturnInTheFieldDoesNothing) {
  find<QAbstractButton>("addAssistant")->click();
  settle();
  ASSERT_TRUE(page().addSheet());
  auto* field = find<QLineEdit>("name");
  auto* addButton = find<QAbstractButton>("add");
  EXPECT_EQ(field->text(), QString());
  EXPECT_FALSE(addButton->isEnabled());
  // Spaces and a tab alone don't count as a name, while " x" below does, although it starts with a
  // space.
  field->setText(QStringLiteral("  \t "));
  EXPECT_FALSE(addButton->isEnabled());
  field->setText(QStringLiteral(" x"));
  EXPECT_TRUE(addButton->isEnabled());
  // The button is enabled at this point, so an unchanged grant list and a sheet still open show
  // that Return itself doesn't confirm.
  QTest::keyClick(field, Qt::Key_Return);
  settle();
  EXPECT_TRUE(page().model().grants().empty());
  EXPECT_TRUE(page().addSheet());
  find<QAbstractButton>("cancel")->click();
  settle();
  EXPECT_FALSE(page().addSheet());
  EXPECT_FALSE(page().model().isAddingAssistant());
}

// The Hub deletes a page it switches away from while its window stays: the sheet the page put on
// the window goes with it, and its actions, which reach the page, with it.
TEST_F(AssistantsPageTest, ASheetOnTheWindowGoesWithThePage) {
  QWidget window;
  window.resize(700, 500);
  // Made by hand rather than through page(), since the sheet's host must be a separate window that
  // outlives the page.
  auto* page = new AssistantsPage(
      hub_.services(), [this] { return bridge_; }, &window);
  window.show();
  page->model().setIsAddingAssistant(true);
  // Opening the sheet needs only the queued sync, so one round of events is enough.
  QCoreApplication::processEvents();
  ASSERT_TRUE(page->addSheet());
  ASSERT_EQ(page->addSheet()->parentWidget(), &window);
  delete page;
  EXPECT_TRUE(window.findChildren<SheetOverlay*>().isEmpty());
}

TEST_F(AssistantsPageTest, AddingShowsTheSnippetOnceAndCopyPutsExactlyThatTextWithTheHint) {
  // The outer spaces are there to be trimmed: the grant below is named "Claude Desktop".
  add(QStringLiteral("  Claude Desktop "));
  ASSERT_FALSE(page().addSheet());
  ASSERT_TRUE(page().tokenSheet());
  const auto& grants = page().model().grants();
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_EQ(grants[0].name, "Claude Desktop");
  // The expected text is built from the token in the secret store under the grant's id, not from
  // the sheet, so it also proves that the token shown is the one stored.
  const auto token = KeychainStore(keychain_items::assistantCredential, grants[0].id).read();
  ASSERT_TRUE(token.isValue());
  const std::string snippet = clientConfigurationSnippet(kBridge, token.text());

  auto* tokenSheet = page().tokenSheet();
  EXPECT_EQ(tokenSheet->findChild<TextBlock*>(QStringLiteral("title"))->text(),
            QStringLiteral("Claude Desktop is approved"));
  EXPECT_EQ(find<QLabel>("snippet")->text().toStdString(), snippet);
  EXPECT_FALSE(find("snippetNote"));
  for (int i = 0; i < 2; ++i) {
    // Cleared each round, so the second press has to write again and can't pass on what the first
    // one left.
    pasteboard_.clearContents();
    find<QAbstractButton>("copy")->click();
    EXPECT_EQ(copied(), snippet);
    ASSERT_EQ(pasteboard_.snapshot()[0].types.size(), 2u);
    // Pins the order as well: plain text first, the hint second.
    EXPECT_EQ(pasteboard_.snapshot()[0].types[1].first, pasteboard::kPasswordManagerHint);
  }
  // The first assistant turned the master switch on.
  auto* master = find<QAbstractButton>("masterSwitch");
  EXPECT_TRUE(master->isEnabled());
  EXPECT_TRUE(master->isChecked());
  EXPECT_FALSE(find("empty")->isVisible());

  // Escape is Done: the token is gone for good.
  QTest::keyClick(find("snippet"), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(page().tokenSheet());
  // The sheet being gone isn't enough; the model must have let go of the issued token too.
  EXPECT_FALSE(page().model().justIssued());
}

// Copy says it copied, as a saved capture's copy button does: "Copied" for a second after the latest
// press, to the eye and to screen readers; the next assistant's sheet starts unmarked.
TEST_F(AssistantsPageTest, CopySaysCopiedForASecondAfterTheLatestPress) {
  for (const QString& name : {QStringLiteral("Claude"), QStringLiteral("Zed")}) {
    SCOPED_TRACE(name.toStdString());
    add(name);
    auto* copy = find<QAbstractButton>("copy");
    EXPECT_EQ(copy->text(), "Copy");
    copy->click();
    EXPECT_EQ(copy->text(), "Copied");
    EXPECT_EQ(copy->accessibleDescription(), "Copied");
    EXPECT_EQ(copy->accessibleName(), "Copy");
    // The second press comes at 0.6 s and the check at 1.2 s: past the first press's second, but
    // only 0.6 s into the latest one's. The last 0.4 s brings that to 1.0 s and the label returns
    // to "Copy".
    hub_.scheduler.advance(Seconds(0.6));
    copy->click();
    hub_.scheduler.advance(Seconds(0.6));
    EXPECT_EQ(copy->text(), "Copied") << "the earlier press's second was cancelled";
    if (name == "Claude") {
      // 0.4 s of the first sheet's mark are still to run here, so the "Copy" check at the start of
      // the next round fails if a mark carries over between sheets.
      find<QAbstractButton>("done")->click();  // the next sheet comes within this second
      settle();
      // processEvents leaves deferred deletions pending; flushing them keeps the next lookup of
      // "copy" from finding a button of the old sheet.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      continue;
    }
    hub_.scheduler.advance(Seconds(0.4));
    EXPECT_EQ(copy->text(), "Copy");
    EXPECT_EQ(copy->accessibleDescription(), "");
  }
}

TEST_F(AssistantsPageTest, ABridgePathTheSnippetCannotCarryIsSaidBesideIt) {
  // Stands for a path that can't be written: the snippet must carry the placeholder, the note must
  // appear, and copying must still work.
  bridge_.reset();
  add(QStringLiteral("Zed"));
  ASSERT_TRUE(page().tokenSheet());
  const auto token = KeychainStore(keychain_items::assistantCredential, page().model().grants()[0].id).read();
  ASSERT_TRUE(token.isValue());
  const std::string snippet = clientConfigurationSnippet(std::nullopt, token.text());
  EXPECT_EQ(find<QLabel>("snippet")->text().toStdString(), snippet);
  ASSERT_TRUE(find<TextBlock>("snippetNote"));
  EXPECT_EQ(find<TextBlock>("snippetNote")->text().toStdString(), kBridgePathNotWritable);
  find<QAbstractButton>("copy")->click();
  EXPECT_EQ(copied(), snippet);
}

TEST_F(AssistantsPageTest, MasterSwitchRevokeAndRemoveActAtOnce) {
  add(QStringLiteral("Claude"));
  find<QAbstractButton>("done")->click();
  settle();
  auto* master = find<QAbstractButton>("masterSwitch");
  master->click();
  // Checked without settle, since the click is expected to reach the preferences at once.
  EXPECT_FALSE(AssistantGrant::isMasterSwitchEnabled(*hub_.preferences));
  EXPECT_EQ(page().model().grants().size(), 1u) << "the grants stay";

  // The row is rebuilt after the revoke, so the button is looked up afresh under its new name
  // "remove"; a pointer to the old one would dangle.
  find<QAbstractButton>("revoke")->click();
  settle();
  EXPECT_TRUE(page().model().grants().at(0).revoked);
  EXPECT_EQ(find<StatusPill>("pill")->text(), QStringLiteral("Revoked"));
  find<QAbstractButton>("remove")->click();
  settle();
  EXPECT_TRUE(page().model().grants().empty());
  EXPECT_TRUE(find("empty")->isVisible());
}

}  // namespace
}  // namespace tarvo
