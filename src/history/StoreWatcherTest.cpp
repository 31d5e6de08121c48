/*
 * Drives the watcher with a fake event source and real files under a temporary home. Tests create
 * or replace files, fire an event or ask for a refresh, and then compare the watched paths, the
 * number of watch calls and the number of reported changes. The last test checks path resolution
 * by itself, without a watcher.
 */
#include "history/StoreWatcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "history/HistoryTestHome.h"
#include "platform/fileevents/FakeFileEvents.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The watchers made here keep a reference to `events_` and callbacks that use the fixture, so they
// must not outlive it.
class StoreWatcherTest : public ::testing::Test {
 protected:
  fs::path log() const { return home_.root() / "Library/Logs/Tarvo/timings.csv"; }
  fs::path captures() const { return home_.root() / "Library/Application Support/Tarvo/captures"; }
  std::string text(const fs::path& p) const { return p.string(); }

  std::unique_ptr<StoreWatcher> make() {
    return std::make_unique<StoreWatcher>(
        events_,
        [this] {
          ++pathCalls_;
          return paths_;
        },
        [this] { ++changes_; });
  }

  testing::TestHome home_;
  FakeFileEvents events_;
  // The initialiser calls log() and captures(), which read `home_`, so `home_` has to be declared
  // before this member.
  std::vector<fs::path> paths_{log(), captures()};
  int pathCalls_ = 0;
  int changes_ = 0;
};

TEST_F(StoreWatcherTest, CreatedIdleAndStartsOnMissingStoresAncestor) {
  auto watcher = make();
  EXPECT_FALSE(watcher->running());
  EXPECT_TRUE(events_.watchedPaths().empty());
  // Before start() a refresh returns at the running check, so it must not arm anything.
  watcher->refreshIfNeeded();
  EXPECT_TRUE(events_.watchedPaths().empty());

  watcher->start();
  EXPECT_TRUE(watcher->running());
  // Neither store exists: both resolve to the home folder, watched once.
  EXPECT_EQ(events_.watchedPaths(), Strings{text(home_.root())});
}

TEST_F(StoreWatcherTest, EventMovesTheWatchOntoTheNewFolder) {
  auto watcher = make();
  watcher->start();
  fs::create_directories(captures());
  ASSERT_TRUE(events_.fire(text(home_.root())));
  EXPECT_EQ(changes_, 1);
  // Creating the captures folder also created Library, but not Library/Logs. The log therefore
  // resolves to Library and the captures folder to itself, in the order of `paths_`.
  EXPECT_EQ(events_.watchedPaths(), (Strings{text(home_.root() / "Library"), text(captures())}));
  EXPECT_EQ(watcher->watchedPaths(), events_.watchedPaths());
}

TEST_F(StoreWatcherTest, EveryEventRearmsEverySource) {
  fs::create_directories(captures());
  testing::TestHome::write(log(), "ts\n");
  auto watcher = make();
  watcher->start();
  ASSERT_EQ(events_.watchedPaths(), (Strings{text(log()), text(captures())}));
  const int before = events_.watchCalls;
  events_.fire(text(log()));
  // Both targets are watched anew, though one fired. The paths resolve the same afterwards, so a
  // single pass of two calls is enough.
  EXPECT_EQ(events_.watchCalls, before + 2);
  EXPECT_EQ(events_.watchedPaths(), (Strings{text(log()), text(captures())}));
  EXPECT_EQ(changes_, 1);
}

TEST_F(StoreWatcherTest, RefreshNoticesAReplacedFile) {
  testing::TestHome::write(log(), "one\n");
  fs::create_directories(captures());
  auto watcher = make();
  watcher->start();
  const int before = events_.watchCalls;
  watcher->refreshIfNeeded();
  EXPECT_EQ(events_.watchCalls, before);  // nothing changed

  // Replaced without any event reaching us: a new inode under the same name.
  testing::TestHome::write(log().string() + ".new", "two\n");
  // Both files exist until the rename, so their inodes are sure to differ.
  fs::rename(log().string() + ".new", log());
  watcher->refreshIfNeeded();
  EXPECT_EQ(events_.watchCalls, before + 2);
  EXPECT_EQ(changes_, 0);  // a refresh re-arms but reports nothing itself
}

TEST_F(StoreWatcherTest, RefreshRetriesAPathThatCouldNotBeWatched) {
  fs::create_directories(captures());
  testing::TestHome::write(log(), "x");
  // With the log refused, one watch stands against two resolved paths. That difference in length
  // makes the later refresh arm again.
  events_.unwatchable.insert(text(log()));
  auto watcher = make();
  watcher->start();
  EXPECT_EQ(events_.watchedPaths(), Strings{text(captures())});
  events_.unwatchable.clear();
  watcher->refreshIfNeeded();
  EXPECT_EQ(events_.watchedPaths(), (Strings{text(log()), text(captures())}));
}

TEST_F(StoreWatcherTest, StopCancelsAndLateEventsDoNothing) {
  auto watcher = make();
  watcher->start();
  // Keeping the handler stands in for an event that is delivered after its watch was cancelled.
  auto late = events_.takeHandler(text(home_.root()));
  ASSERT_TRUE(late);
  watcher->stop();
  EXPECT_FALSE(watcher->running());
  EXPECT_TRUE(events_.watchedPaths().empty());
  const int calls = events_.watchCalls;
  late();
  watcher->refreshIfNeeded();
  EXPECT_EQ(changes_, 0);
  EXPECT_EQ(events_.watchCalls, calls);

  watcher->start();
  EXPECT_EQ(events_.watchedPaths(), Strings{text(home_.root())});
  watcher.reset();
  EXPECT_TRUE(events_.watchedPaths().empty());
  // The handler holds the watcher's shared pointer weakly, so once the watcher is destroyed the
  // lock fails and the call ends there.
  late();  // the watcher is gone
  EXPECT_EQ(changes_, 0);
}

TEST_F(StoreWatcherTest, PathsThatKeepMovingAreArmedAtMostFourTimes) {
  int n = 0;
  StoreWatcher watcher(
      events_,
      [&] {
        fs::path p = home_.root() / ("dir" + std::to_string(n++));
        fs::create_directories(p);
        return std::vector<fs::path>{p};
      },
      [] {});
  watcher.start();
  // The callback makes a new folder at each call. The passes arm dir0, dir1, dir2 and dir3, and
  // the check after the fourth finds dir4, which is left unwatched.
  EXPECT_EQ(events_.watchCalls, 4);
}

TEST(StoreWatcherResolveTest, NearestExistingPathWithoutRepeats) {
  testing::TestHome home;
  const fs::path root = home.root();
  fs::create_directories(root / "a/b");
  // The first two paths both climb to a/b, which is kept once, and zzz/y climbs to the root.
  EXPECT_EQ(StoreWatcher::resolve({root / "a/b/c/d.txt", root / "a/b/x", root / "a", root / "zzz/y"}),
            (Strings{(root / "a/b").string(), (root / "a").string(), root.string()}));
  // The climb stops at "/", which has no relative part left to remove.
  EXPECT_EQ(StoreWatcher::resolve({"/no-such-folder-here/at/all"}), Strings{"/"});
  EXPECT_TRUE(StoreWatcher::resolve({}).empty());
}

}  // namespace
}  // namespace tarvo
