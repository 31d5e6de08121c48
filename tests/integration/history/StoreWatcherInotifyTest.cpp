// The watcher over real inotify in a temporary home, pumped by a Qt event loop (no display).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <filesystem>
#include <fstream>
#include <functional>

#include "history/HistoryTestHome.h"
#include "history/StoreWatcher.h"
#include "platform/fileevents/linux/InotifyFileEvents.h"

#include "platform/executor/linux/QtTestLoop.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

void ensureApp() {
  testing::ensureCoreApplication();
}

using testing::pumpUntil;

// Yields 0 when stat fails, so a log that vanished in the rename test can't pass for the
// replacement file.
std::uint64_t inodeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

class StoreWatcherInotifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApp();
    events_ = std::make_unique<InotifyFileEvents>();
    // The watcher is built on *events_, so the event source has to exist first and TearDown drops
    // the watcher before it. The paths come through a callback, and each change report adds one to
    // changes_.
    watcher_ = std::make_unique<StoreWatcher>(
        *events_,
        [this] {
          return std::vector<fs::path>{log(), captures()};
        },
        [this] { ++changes_; });
  }
  void TearDown() override {
    watcher_.reset();
    events_.reset();
  }

  fs::path log() const { return home_.root() / "Library/Logs/Tarvo/timings.csv"; }
  fs::path captures() const { return home_.root() / "Library/Application Support/Tarvo/captures"; }
  // Compares whole path strings, so a watch on a parent folder doesn't count as watching the path
  // itself.
  bool watching(const fs::path& p) const {
    auto w = watcher_->watchedPaths();
    return std::find(w.begin(), w.end(), p.string()) != w.end();
  }
  // Waits for one more change report.
  bool changeAfter(const std::function<void()>& act) {
    // The count is read before act() runs, so a report that arrives during the action is still
    // noticed. One report or a batch of several both satisfy the wait.
    const int before = changes_;
    act();
    return pumpUntil([&] { return changes_ > before; });
  }

  testing::TestHome home_;
  std::unique_ptr<InotifyFileEvents> events_;
  std::unique_ptr<StoreWatcher> watcher_;
  int changes_ = 0;
};

TEST_F(StoreWatcherInotifyTest, FolderCreatedAfterTheWatchStarted) {
  watcher_->start();
  ASSERT_TRUE(watching(home_.root()));
  // This creates four nested folders under the home root, from Library down to captures. The first
  // report may arrive while the watch is still on an ancestor.
  ASSERT_TRUE(changeAfter([&] { fs::create_directories(captures()); }));
  // However the creations were batched, the watch ends on the folder itself.
  ASSERT_TRUE(pumpUntil([&] { return watching(captures()); }));
  EXPECT_TRUE(changeAfter([&] { testing::TestHome::write(captures() / "2026-01-01T00:00:00Z-a.txt", "x"); }));
}

TEST_F(StoreWatcherInotifyTest, LogDeletedAndWrittenAnew) {
  testing::TestHome::write(log(), "ts\n");
  fs::create_directories(captures());
  watcher_->start();
  ASSERT_TRUE(watching(log()));

  ASSERT_TRUE(changeAfter([&] { fs::remove(log()); }));
  // Checked without pumping again: by the time the deletion is reported, the watch must already
  // have fallen back to the parent folder.
  EXPECT_TRUE(watching(log().parent_path()));
  ASSERT_TRUE(changeAfter([&] { testing::TestHome::write(log(), "ts\nrow\n"); }));
  // The append below changes only the file's contents, so wait until the log itself is watched
  // again before writing.
  ASSERT_TRUE(pumpUntil([&] { return watching(log()); }));
  EXPECT_TRUE(changeAfter([&] { std::ofstream(log(), std::ios::app) << "another\n"; }));
}

TEST_F(StoreWatcherInotifyTest, FileRenamedOverTheLog) {
  testing::TestHome::write(log(), "old\n");
  fs::create_directories(captures());
  watcher_->start();
  ASSERT_TRUE(watching(log()));

  // The replacement sits beside the log, so the rename stays within one filesystem and swaps the
  // file in a single step.
  const fs::path replacement = log().string() + ".tmp";
  testing::TestHome::write(replacement, "new\n");
  const auto newInode = inodeOf(replacement);
  ASSERT_TRUE(changeAfter([&] { fs::rename(replacement, log()); }));
  // A rename keeps the inode, so equality shows the path now names the new file, which the
  // unchanged path string couldn't show.
  ASSERT_EQ(inodeOf(log()), newInode);
  // The re-armed watch follows the new file.
  EXPECT_TRUE(changeAfter([&] { std::ofstream(log(), std::ios::app) << "row\n"; }));
}

TEST_F(StoreWatcherInotifyTest, StoppedWatcherReportsNothing) {
  fs::create_directories(captures());
  watcher_->start();
  watcher_->stop();
  int probe = 0;
  auto watch = events_->watch(captures(), [&] { ++probe; });  // tells us the event was delivered
  ASSERT_TRUE(watch);
  testing::TestHome::write(captures() / "x.txt", "x");
  ASSERT_TRUE(pumpUntil([&] { return probe > 0; }));
  // The probe watched the same folder and has fired, so a count of zero means the stopped watcher
  // stayed silent, not that the test looked too early.
  EXPECT_EQ(changes_, 0);
}

}  // namespace
}  // namespace tarvo
