/*
 * Runs the folder move against real files in a temporary directory and checks what is left at the
 * old, new and staging places. The fixture supplies the paths and sample files, and its write and
 * read helpers turn a folder into a map of relative name to contents, so whole trees compare in
 * one line. FailingFileManager replaces single steps with errors, to show that the old data
 * survives and that a later run finishes. Cases that loop delete the Library folder first, because
 * both trees live below it.
 */
#include "migration/DirectoryMove.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "support/Paths.h"
#include "support/testing/TempDir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

class DirectoryMoveTest : public ::testing::Test {
 protected:
  testing::TempDir temp_{"tarvo-move"};

  // Only the paths are set; neither folder exists until a test creates it. The two have different
  // parents, so a move also has to create the destination's parent.
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    root_ = temp_.path();
    old_ = root_ / "Library/Application Support/Vesk/captures";
    new_ = root_ / "Library/Application Support/Tarvo/captures";
  }

  // Returns void because the ASSERT macros need it. A failed assertion leaves this function only,
  // and the calling test goes on.
  static void write(const fs::path& dir, const Files& files) {
    for (const auto& [name, body] : files) {
      ASSERT_TRUE(paths::createPrivateDirectories((dir / name).parent_path()));
      ASSERT_TRUE(paths::atomicWrite(dir / name, body, 0644));
    }
  }
  // Regular files under `dir`, by relative path.
  static Files read(const fs::path& dir) {
    Files out;
    // A missing folder reads as an empty map, the same as a folder without files. Tests that care
    // about the difference check fs::exists too.
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      // is_regular_file() follows links, so a link to a file would be listed as a file without the
      // second test.
      if (e.is_regular_file() && !e.is_symlink()) {
        out[e.path().lexically_relative(dir).string()] = *paths::readFile(e.path());
      }
    }
    return out;
  }
  static unsigned modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // The mask keeps the set-id and sticky bits, so an unexpected one makes the comparison fail.
    return st.st_mode & 07777;
  }

  // The samples cover colons in a name, a hidden file and a nested one with a zero byte. The
  // length 7 is needed there: built from the literal alone, the string would stop after "bin".
  const Files kOld{{"2026-12-16T07:51:43Z-safari.txt", "# app=Safari\nhello"},
                   {".hidden", "dot"},
                   {"nested/deeper/b.txt", std::string("bin\0ary", 7)}};
  fs::path root_, old_, new_;
  MigrationFileManager files_;
};

TEST_F(DirectoryMoveTest, NothingToMoveLeavesEverythingAlone) {
  EXPECT_EQ(migrateDirectory(old_, new_, files_), MigrationStep::nothingToDo());
  // Puts a plain file where the folder is expected. kindAt then gives other, and the move returns
  // before it creates any parent folder.
  write(old_.parent_path(), {{"captures", "a file, not a folder"}});
  EXPECT_EQ(migrateDirectory(old_, new_, files_), MigrationStep::nothingToDo());
  EXPECT_FALSE(fs::exists(new_.parent_path()));
  EXPECT_FALSE(fs::exists(stagingFolderFor(new_)));
}

TEST_F(DirectoryMoveTest, MovesAVerifiedCopyIntoPrivateFoldersAndRemovesTheOld) {
  write(old_, kOld);
  // read() lists regular files only, so the empty folder and the link need checks of their own
  // below.
  ASSERT_TRUE(fs::create_directories(old_ / "empty"));
  fs::create_symlink("nowhere", old_ / "link");  // copied as a link, never compared
  ::umask(022);
  EXPECT_EQ(migrateDirectory(old_, new_, files_), MigrationStep::migrated());
  EXPECT_EQ(read(new_), kOld);
  EXPECT_TRUE(fs::is_directory(new_ / "empty"));
  EXPECT_EQ(fs::read_symlink(new_ / "link"), "nowhere");
  EXPECT_FALSE(fs::exists(old_));
  EXPECT_FALSE(fs::exists(stagingFolderFor(new_)));
  // The rename carries the staging folders' modes along, so these 0700 values come from the copy,
  // and the parent's from createDirectories. Folders made with default permissions under this
  // umask would be 0755.
  for (const auto& dir : {new_.parent_path(), new_, new_ / "nested", new_ / "nested/deeper"}) {
    EXPECT_EQ(modeOf(dir), 0700u) << dir;
  }
  EXPECT_EQ(modeOf(new_ / ".hidden"), 0644u);
}

TEST_F(DirectoryMoveTest, ExistingDestinationThatHoldsEveryOldFileWins) {
  write(old_, kOld);
  Files withExtra = kOld;
  // The comparison looks from old to new only, so an extra file at the destination does not stop
  // the old folder from being removed, and it is left untouched.
  withExtra["mine.txt"] = "new product's own";
  write(new_, withExtra);
  EXPECT_EQ(migrateDirectory(old_, new_, files_), MigrationStep::migrated());
  EXPECT_FALSE(fs::exists(old_));
  EXPECT_EQ(read(new_), withExtra);
}

TEST_F(DirectoryMoveTest, OldFolderWithoutFilesIsRemovedWhenTheDestinationExists) {
  // With no regular files to compare, the match succeeds at once. The empty subfolders are not
  // carried over to the existing destination.
  ASSERT_TRUE(fs::create_directories(old_ / "only/folders"));
  write(new_, {{"x", "y"}});
  EXPECT_EQ(migrateDirectory(old_, new_, files_), MigrationStep::migrated());
  EXPECT_FALSE(fs::exists(old_));
}

TEST_F(DirectoryMoveTest, DestinationThatDiffersKeepsBothFolders) {
  struct Case {
    const char* name;
    Files destination;
  } cases[] = {
      {"one file differs", {{"2026-12-16T07:51:43Z-safari.txt", "other"}, {".hidden", "dot"}}},
      {"one file missing", {{"2026-12-16T07:51:43Z-safari.txt", "# app=Safari\nhello"}}},
  };
  for (const auto& c : cases) {
    // Each case needs both trees fresh, or files from the case before would remain in the
    // destination.
    fs::remove_all(root_ / "Library");
    write(old_, kOld);
    write(new_, c.destination);
    EXPECT_EQ(migrateDirectory(old_, new_, files_), MigrationStep::destinationExists()) << c.name;
    EXPECT_EQ(read(old_), kOld) << c.name;
    EXPECT_EQ(read(new_), c.destination) << c.name;
  }
}

TEST_F(DirectoryMoveTest, DestinationReachingTheOldDataThroughLinksNeverCountsAsACopy) {
  write(old_, kOld);
  // The whole destination is a link to the old folder.
  ASSERT_TRUE(fs::create_directories(new_.parent_path()));
  // Both paths resolve to the same folder, so the overlap check answers before any file is
  // compared.
  fs::create_directory_symlink(old_, new_);
  EXPECT_EQ(migrateDirectory(old_, new_, files_), MigrationStep::destinationExists());
  EXPECT_EQ(read(old_), kOld);
  // Removes the link itself; the old folder it points to stays.
  fs::remove(new_);
  // Each destination file is a link to its old file.
  ASSERT_TRUE(fs::create_directories(new_ / "nested/deeper"));
  // Here the destination is a real folder, so overlap finds nothing and contentsEqual has to
  // refuse the linked files.
  for (const auto& [name, body] : kOld) fs::create_symlink(old_ / name, new_ / name);
  EXPECT_EQ(migrateDirectory(old_, new_, files_), MigrationStep::destinationExists());
  EXPECT_EQ(read(old_), kOld);
  // Real copies beside an inner folder that is a link to the old one.
  fs::remove_all(new_);
  write(new_, {{"2026-12-16T07:51:43Z-safari.txt", "# app=Safari\nhello"}, {".hidden", "dot"}});
  // The two top files are true copies and pass. Only nested/deeper/b.txt is reached through a
  // linked folder, which shows that inner steps of the path are checked and not just the last.
  fs::create_directory_symlink(old_ / "nested", new_ / "nested");
  EXPECT_EQ(migrateDirectory(old_, new_, files_), MigrationStep::destinationExists());
  EXPECT_EQ(read(old_), kOld);
  // Each destination file is a hard link to its old file: the same file, not a copy.
  fs::remove_all(root_ / "Library");
  write(old_, kOld);
  ASSERT_TRUE(fs::create_directories(new_ / "nested/deeper"));
  // No symbolic link is involved, and name, size and bytes all agree. Just the device and inode
  // numbers tell that it is the same file.
  for (const auto& [name, body] : kOld) fs::create_hard_link(old_ / name, new_ / name);
  EXPECT_EQ(migrateDirectory(old_, new_, files_), MigrationStep::destinationExists());
  EXPECT_EQ(read(old_), kOld);
}

TEST_F(DirectoryMoveTest, LeftOverStagingFolderIsReplaced) {
  write(old_, kOld);
  // copyItem refuses an existing target, so the move succeeds only if this folder is cleared
  // first; stale.txt must not reach the destination.
  write(stagingFolderFor(new_), {{"stale.txt", "from an interrupted run"}});
  EXPECT_EQ(migrateDirectory(old_, new_, files_), MigrationStep::migrated());
  EXPECT_EQ(read(new_), kOld);
  EXPECT_FALSE(fs::exists(stagingFolderFor(new_)));
}

// Fails the chosen step; everything else is the real file system.
class FailingFileManager : public MigrationFileManager {
 public:
  // One value per point where migrateDirectory can stop, in the order it reaches them; none passes
  // every call through.
  enum class Step { none, createParent, copy, copyHalfway, verify, promote, removeOld };
  explicit FailingFileManager(Step step) : step_(step) {}

  std::error_code createDirectories(const fs::path& p) override {
    if (step_ == Step::createParent) return std::make_error_code(std::errc::permission_denied);
    return MigrationFileManager::createDirectories(p);
  }
  std::error_code copyItem(const fs::path& from, const fs::path& to) override {
    if (step_ == Step::copy) return std::make_error_code(std::errc::no_space_on_device);
    auto ec = MigrationFileManager::copyItem(from, to);
    // Does the real copy, takes one file away and then reports an error. This leaves a partly
    // filled staging folder for the caller to clear up.
    if (!ec && step_ == Step::copyHalfway) {
      fs::remove(to / ".hidden");
      return std::make_error_code(std::errc::io_error);
    }
    return ec;
  }
  bool contentsEqual(const fs::path& a, const fs::path& root, const fs::path& relative) override {
    // Refuses the first file compared, so the source needs at least one regular file for this step
    // to fail.
    if (step_ == Step::verify) return false;
    return MigrationFileManager::contentsEqual(a, root, relative);
  }
  std::error_code moveItem(const fs::path& from, const fs::path& to) override {
    if (step_ == Step::promote) return std::make_error_code(std::errc::cross_device_link);
    return MigrationFileManager::moveItem(from, to);
  }
  std::error_code removeItem(const fs::path& p) override {
    // Fails for the old folder alone. removeItem also clears the staging folder, named
    // captures.migrating under another parent, and that has to keep working for the cleanup to be
    // seen.
    if (step_ == Step::removeOld && p.filename() == "captures" && p.parent_path().filename() == "Vesk") {
      return std::make_error_code(std::errc::device_or_resource_busy);
    }
    return MigrationFileManager::removeItem(p);
  }

 private:
  Step step_;
};

TEST_F(DirectoryMoveTest, AFailureAtAnyStepLosesNothingAndTheNextRunCompletes) {
  using Step = FailingFileManager::Step;
  struct Case {
    Step step;
    std::string reason;
    // True only for removeOld, the one failure that comes after the rename.
    bool newInPlace;
  } cases[] = {
      {Step::createParent, "copy failed: " + std::make_error_code(std::errc::permission_denied).message(),
       false},
      {Step::copy, "copy failed: " + std::make_error_code(std::errc::no_space_on_device).message(), false},
      {Step::copyHalfway, "copy failed: " + std::make_error_code(std::errc::io_error).message(), false},
      {Step::verify, "verification failed, old left in place", false},
      {Step::promote, "promote failed: " + std::make_error_code(std::errc::cross_device_link).message(),
       false},
      {Step::removeOld,
       "copied and verified, old not removable: " +
           std::make_error_code(std::errc::device_or_resource_busy).message(),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    fs::remove_all(root_ / "Library");
    write(old_, kOld);
    FailingFileManager failing(c.step);
    // The reason is compared word for word, including the system's message for the injected error,
    // so changing a prefix in migrateDirectory breaks this test.
    EXPECT_EQ(migrateDirectory(old_, new_, failing), MigrationStep::failed(c.reason));
    EXPECT_EQ(read(old_), kOld);
    EXPECT_FALSE(fs::exists(stagingFolderFor(new_)));
    EXPECT_EQ(fs::exists(new_), c.newInPlace);

    // The next start, with nothing failing, finishes the move.
    EXPECT_EQ(migrateDirectory(old_, new_, files_), MigrationStep::migrated());
    // After removeOld the second run finds the complete destination and just removes the old
    // folder. After the other failures it copies everything again.
    EXPECT_EQ(read(new_), kOld);
    EXPECT_FALSE(fs::exists(old_));
  }
}

TEST_F(DirectoryMoveTest, PromoteNeverReplacesWhatAppearedAtTheDestination) {
  write(old_, {{"a", "1"}});
  write(root_ / "staged", {{"a", "1"}});
  ASSERT_TRUE(fs::create_directories(new_));
  // A true error code means failure. A plain rename would succeed here, because it may replace an
  // empty folder.
  EXPECT_TRUE(files_.moveItem(root_ / "staged", new_));
  EXPECT_TRUE(fs::is_empty(new_));
}

}  // namespace
}  // namespace tarvo
