// The Qt clipboard backend against another X client (xclip), both ways.
#include "platform/pasteboard/linux/QtPasteboard.h"

#include <gtest/gtest.h>

#include "X11TestSupport.h"
#include "platform/executor/linux/QtMainExecutor.h"

namespace tarvo::pasteboard {
namespace {

// The initializer runs before main, so the environment is registered before RUN_ALL_TESTS starts;
// GoogleTest owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::GuiApplicationEnvironment);

Bytes bytes(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

class X11PasteboardTest : public ::testing::Test {
 protected:
  // Declared before the board, which is built on it, and so destroyed after it.
  QtMainExecutor executor;
  QtPasteboard board{executor};
};

TEST_F(X11PasteboardTest, WhatWeWriteIsReadByAnotherClient) {
  const std::string text = "Captured text — ünïcode\nsecond line";
  ASSERT_TRUE(board.writeItems({Item{{{std::string(kPlainText), bytes(text)},
                                      {std::string(kTransientType), bytes("")},
                                      {std::string(kPasswordManagerHint), bytes("secret")}}}}));
  EXPECT_TRUE(board.ownsContents());

  // The bytes xclip prints come from this process, the selection's owner, so the read can finish
  // only if selection requests are answered while the command runs.
  auto read = testing::runCommand("xclip", {"-o", "-selection", "clipboard"});
  ASSERT_EQ(read.exitCode, 0);
  EXPECT_EQ(read.out, text);

  // TARGETS asks the owner for the names of the formats it offers. UTF8_STRING is the name X
  // clients use for UTF-8 text; the two marker types must be listed under their own names.
  auto targets = testing::runCommand("xclip", {"-o", "-selection", "clipboard", "-t", "TARGETS"});
  ASSERT_EQ(targets.exitCode, 0);
  EXPECT_NE(targets.out.find("UTF8_STRING"), std::string::npos) << targets.out;
  EXPECT_NE(targets.out.find(kTransientType), std::string::npos) << targets.out;
  EXPECT_NE(targets.out.find(kPasswordManagerHint), std::string::npos) << targets.out;

  auto hint = testing::runCommand(
      "xclip", {"-o", "-selection", "clipboard", "-t", QString(kPasswordManagerHint.data())});
  EXPECT_EQ(hint.out, "secret");
}

TEST_F(X11PasteboardTest, ClearThenSetStringIsWhatTheCaptureOutputDoes) {
  board.clearContents();
  ASSERT_TRUE(board.setString("framed block\n\nFrom Tarvo AI.", kPlainText));
  auto read = testing::runCommand("xclip", {"-o", "-selection", "clipboard"});
  ASSERT_EQ(read.exitCode, 0);
  EXPECT_EQ(read.out, "framed block\n\nFrom Tarvo AI.");
}

TEST_F(X11PasteboardTest, AnotherClientsTextIsSnapshotAndEndsOurOwnership) {
  ASSERT_TRUE(board.setString("ours first", kPlainText));
  // Taken after our own write, so the check below asks for a change beyond it.
  const auto before = board.changeCount();

  // xclip keeps serving the selection from the background after it returns.
  auto write = testing::runCommand("xclip", {"-i", "-selection", "clipboard"}, "written by xclip ✓");
  ASSERT_EQ(write.exitCode, 0);
  // Another client's taking of the selection reaches us as an event, possibly after xclip has
  // returned, hence the polling.
  ASSERT_TRUE(testing::waitUntil([&] { return !board.ownsContents(); }));
  EXPECT_TRUE(testing::waitUntil([&] { return board.changeCount() > before; }));

  Snapshot snapshot = board.snapshot();
  ASSERT_EQ(snapshot.size(), 1u);
  // The item may carry other types too; without this flag the loop would pass when plain text is
  // missing.
  bool found = false;
  for (const auto& [type, value] : snapshot[0].types) {
    if (type == kPlainText) {
      found = true;
      EXPECT_EQ(std::string(value.begin(), value.end()), "written by xclip ✓");
    }
  }
  EXPECT_TRUE(found);

  // Writing the snapshot back makes it ours again, with the same text for other clients.
  ASSERT_TRUE(board.writeItems(snapshot));
  EXPECT_TRUE(board.ownsContents());
  EXPECT_EQ(testing::runCommand("xclip", {"-o", "-selection", "clipboard"}).out, "written by xclip ✓");
}

TEST_F(X11PasteboardTest, ServingFromTheGuiThreadAnswersAFetchInProgress) {
  ASSERT_TRUE(board.setString("served while waiting", kPlainText));
  // Started without waiting for its end, so the fetch is still open when serving begins.
  QProcess reader;
  reader.start("xclip", {"-o", "-selection", "clipboard"});
  ASSERT_TRUE(reader.waitForStarted(5000));
  // Only serveRequests turns the event loop here; the reader's fetch completes inside it.
  for (int i = 0; i < 100 && reader.state() != QProcess::NotRunning; ++i) board.serveRequests(Seconds(0.05));
  // The loop gives up after 100 rounds of 0.05 s, about five seconds. QProcess learns of the exit
  // through the event loop as well, so serveRequests has to deliver that too.
  ASSERT_EQ(reader.state(), QProcess::NotRunning);
  EXPECT_EQ(reader.readAllStandardOutput().toStdString(), "served while waiting");
}

}  // namespace
}  // namespace tarvo::pasteboard
