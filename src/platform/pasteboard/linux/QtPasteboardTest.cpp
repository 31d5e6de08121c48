/*
 * Runs the Qt clipboard code against the live clipboard of the platform the tests run on, within a
 * QGuiApplication set up by a global test environment. The format test needs only the mapping
 * function. The fixture tests share one clipboard, so each sets up the content it checks and does
 * not count on finding it empty.
 */
#include "platform/pasteboard/linux/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include "platform/executor/linux/QtMainExecutor.h"

namespace tarvo::pasteboard {
namespace {

// The clipboard needs a QGuiApplication; it is made before any test of this executable runs, so
// tests that only need a QCoreApplication find it there instead of making one of their own.
class GuiApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!QCoreApplication::instance()) {
      // QGuiApplication keeps references to argc and argv, so they must live as long as it does;
      // static storage ensures that.
      static int argc = 1;
      static char name[] = "platform_linux_tests";
      static char* argv[] = {name, nullptr};
      new QGuiApplication(argc, argv);
    }
  }
};
// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// environment, and nothing reads the variable.
[[maybe_unused]] ::testing::Environment* const guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);

Bytes bytes(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

class QtPasteboardTest : public ::testing::Test {
 protected:
  // If a plain QCoreApplication was created first, the cast gives null and the test body is
  // skipped with a failure.
  void SetUp() override { ASSERT_NE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr); }
  QtMainExecutor executor;
  // Declared after executor because it holds a reference to it: built second, destroyed first.
  QtPasteboard board{executor};
};

TEST(QtPasteboardFormats, MapsQtFormatsToProductTypes) {
  struct Case {
    std::string format, type;
  };
  for (const Case& c : std::vector<Case>{{"text/plain", std::string(kPlainText)},
                                         {"text/plain;charset=utf-8", std::string(kPlainText)},
                                         {"text/html", "text/html"},
                                         {"org.nspasteboard.TransientType", "org.nspasteboard.TransientType"},
                                         {"TARGETS", ""},
                                         {"TIMESTAMP", ""},
                                         {"UTF8_STRING", ""}}) {
    EXPECT_EQ(typeForFormat(c.format), c.type) << c.format;
  }
}

TEST_F(QtPasteboardTest, WrittenItemsComeBackWithEveryTypeInOrder) {
  // The empty marker value comes back only because the data is our own; from another owner
  // snapshot would leave it out.
  Item item{{{std::string(kPlainText), bytes("héllo")},
             {"text/html", bytes("<b>h</b>")},
             {std::string(kTransientType), bytes("")},
             {std::string(kPasswordManagerHint), bytes("secret")}}};
  ASSERT_TRUE(board.writeItems({item}));
  EXPECT_TRUE(board.ownsContents());
  // Reads through Qt directly, to show that the text is also offered in the form ordinary
  // applications ask for.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "héllo");
  Snapshot snapshot = board.snapshot();
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_EQ(snapshot[0], item);
}

TEST_F(QtPasteboardTest, SetStringAfterClearAddsToOneItem) {
  const auto before = board.changeCount();
  const auto cleared = board.clearContents();
  EXPECT_GT(cleared, before);
  EXPECT_TRUE(board.snapshot().empty());
  ASSERT_TRUE(board.setString("text", kPlainText));
  // The second call offers the text again together with the marker, so both must be in the one
  // item.
  ASSERT_TRUE(board.setString("", kTransientType));
  EXPECT_GT(board.changeCount(), cleared);
  Snapshot snapshot = board.snapshot();
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_EQ(snapshot[0].types,
            (std::vector<std::pair<std::string, Bytes>>{{std::string(kPlainText), bytes("text")},
                                                        {std::string(kTransientType), bytes("")}}));
}

TEST_F(QtPasteboardTest, AnotherWriterEndsOwnershipAndIsNotExtended) {
  ASSERT_TRUE(board.setString("ours", kPlainText));
  const auto count = board.changeCount();
  // writing_ is false during this call, so the listener counts it as another application's change.
  QGuiApplication::clipboard()->setText(QStringLiteral("theirs"));  // not through this pasteboard
  EXPECT_FALSE(board.ownsContents());
  EXPECT_GT(board.changeCount(), count);

  // "ours" is still in offered_ at this point. The marker must come back alone, which shows that
  // neither the old offer nor the foreign text was added to it.
  ASSERT_TRUE(board.setString("", kTransientType));
  Snapshot snapshot = board.snapshot();
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_EQ(snapshot[0].types,
            (std::vector<std::pair<std::string, Bytes>>{{std::string(kTransientType), bytes("")}}));
}

TEST_F(QtPasteboardTest, RestoringAnEmptySnapshotLeavesTheClipboardEmpty) {
  ASSERT_TRUE(board.setString("x", kPlainText));
  EXPECT_TRUE(board.writeItems({}));
  EXPECT_TRUE(board.snapshot().empty());
  // After an empty write written_ is null, so a cleared clipboard does not count as owned.
  EXPECT_FALSE(board.ownsContents());
}

TEST_F(QtPasteboardTest, ServingForNoTimeReturnsAtOnce) {
  board.serveRequests(Seconds(0));
  board.serveRequests(Seconds(-1));
  // Zero and negative durations return before any wait; this one passes that check and takes about
  // 10 ms.
  board.serveRequests(Seconds(0.01));
  SUCCEED();
}

}  // namespace
}  // namespace tarvo::pasteboard
