/*
 * Checks file watching against real inotify events in a temporary folder. Each test arms watches,
 * changes the folder or its files and, where an event is expected, pumps the Qt loop until a
 * callback has counted it. The later tests cover lifetimes: watches that share an inode, end
 * during a batch or outlast the facility that made them.
 */
#include "platform/fileevents/linux/InotifyFileEvents.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/executor/linux/QtTestLoop.h"
#include "support/testing/TempDir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

void ensureApp() {
  testing::ensureCoreApplication();
}

using testing::pumpUntil;

// The temporary stream closes at the end of the statement, so the data is written before the
// caller starts to pump.
void writeFile(const fs::path& p, const std::string& s, bool append = false) {
  std::ofstream(p, append ? std::ios::app : std::ios::trunc) << s;
}

class InotifyFileEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApp();
    ASSERT_TRUE(folder_.ok());
    owned_ = std::make_unique<InotifyFileEvents>();  // after the application object exists
  }
  void TearDown() override { owned_.reset(); }

  testing::TempDir folder_{"tarvo-fileevents"};
  // Initialised from folder_, so it has to be declared after it.
  const fs::path dir_ = folder_.path();
  std::unique_ptr<InotifyFileEvents> owned_;
  InotifyFileEvents& events() { return *owned_; }
};

TEST_F(InotifyFileEventsTest, WriteToAWatchedFile) {
  // The file has to exist first, because a watch is armed on the object found at the path.
  writeFile(dir_ / "log.csv", "header\n");
  int calls = 0;
  auto watch = events().watch(dir_ / "log.csv", [&] { ++calls; });
  ASSERT_TRUE(watch);
  writeFile(dir_ / "log.csv", "row\n", true);
  EXPECT_TRUE(pumpUntil([&] { return calls > 0; }));
}

TEST_F(InotifyFileEventsTest, FolderCreatedInsideAWatchedFolder) {
  int calls = 0;
  auto watch = events().watch(dir_, [&] { ++calls; });
  ASSERT_TRUE(watch);
  fs::create_directory(dir_ / "captures");
  EXPECT_TRUE(pumpUntil([&] { return calls > 0; }));
}

TEST_F(InotifyFileEventsTest, FolderIgnoresWritesToItsFiles) {
  const fs::path file = dir_ / "busy.log";
  writeFile(file, "a");
  int folderCalls = 0, fileCalls = 0;
  auto folderWatch = events().watch(dir_, [&] { ++folderCalls; });
  auto fileWatch = events().watch(file, [&] { ++fileCalls; });
  ASSERT_TRUE(folderWatch && fileWatch);
  writeFile(file, "b", true);
  ASSERT_TRUE(pumpUntil([&] { return fileCalls > 0; }));
  // The folder's watch receives the write too, as an event carrying the file's name, but drain
  // skips it because IN_MODIFY is not an entry event.
  EXPECT_EQ(folderCalls, 0);
}

TEST_F(InotifyFileEventsTest, DeleteAndRecreate) {
  const fs::path file = dir_ / "log.csv";
  writeFile(file, "a");
  int oldCalls = 0;
  auto oldWatch = events().watch(file, [&] { ++oldCalls; });
  ASSERT_TRUE(oldWatch);
  fs::remove(file);
  ASSERT_TRUE(pumpUntil([&] { return oldCalls > 0; }));
  EXPECT_FALSE(events().watch(file, [] {}));  // nothing there to watch

  writeFile(file, "b");
  int newCalls = 0;
  auto newWatch = events().watch(file, [&] { ++newCalls; });
  ASSERT_TRUE(newWatch);
  // The recreated file has a watch descriptor of its own, so dropping the old watch leaves the new
  // one armed.
  oldWatch.reset();
  writeFile(file, "c", true);
  EXPECT_TRUE(pumpUntil([&] { return newCalls > 0; }));
}

TEST_F(InotifyFileEventsTest, RenameOverTheWatchedFile) {
  const fs::path file = dir_ / "log.csv";
  writeFile(file, "old");
  int calls = 0;
  auto watch = events().watch(file, [&] { ++calls; });
  ASSERT_TRUE(watch);
  writeFile(dir_ / "log.csv.tmp", "new");
  // The rename unlinks the old file, and that is what the watch reports. It follows the inode, not
  // the name, so it would not hear later writes to the new file.
  fs::rename(dir_ / "log.csv.tmp", file);
  EXPECT_TRUE(pumpUntil([&] { return calls > 0; }));
}

TEST_F(InotifyFileEventsTest, DestroyedWatchHearsNothingEvenSharingTheInode) {
  int kept = 0, dropped = 0;
  auto keptWatch = events().watch(dir_, [&] { ++kept; });
  auto droppedWatch = events().watch(dir_, [&] { ++dropped; });
  ASSERT_TRUE(keptWatch && droppedWatch);
  // Both watches share one descriptor. This removes only its own registration; the kernel watch
  // stays until the last one goes.
  droppedWatch.reset();
  writeFile(dir_ / "x", "1");
  ASSERT_TRUE(pumpUntil([&] { return kept > 0; }));
  EXPECT_EQ(dropped, 0);
}

TEST_F(InotifyFileEventsTest, CallbackMayDestroyWatchesOfTheSameBatch) {
  std::unique_ptr<FileWatch> first, second;
  int firstCalls = 0, secondCalls = 0;
  first = events().watch(dir_, [&] {
    ++firstCalls;
    second.reset();
    // The running callback survives this because drain holds its own reference to the registration
    // for the whole batch.
    first.reset();  // its own watch too
  });
  // Armed second, so it comes later in the same batch; by then the first callback has marked it
  // dead and drain passes over it.
  second = events().watch(dir_, [&] { ++secondCalls; });
  ASSERT_TRUE(first && second);
  writeFile(dir_ / "y", "1");
  ASSERT_TRUE(pumpUntil([&] { return firstCalls > 0; }));
  EXPECT_EQ(secondCalls, 0);
  EXPECT_FALSE(second);
}

TEST_F(InotifyFileEventsTest, WatchesMayOutliveTheFacility) {
  auto events = std::make_unique<InotifyFileEvents>();
  auto watch = events->watch(dir_, [] {});
  ASSERT_TRUE(watch);
  events.reset();
  // The watch holds the state only weakly, so with the facility gone it just clears its own flag.
  watch.reset();  // must not touch the closed descriptor's state
}

}  // namespace
}  // namespace tarvo
