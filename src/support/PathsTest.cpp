/*
 * Exercises the path helpers against real files in a temporary folder. The fixture points HOME at
 * that folder before each test and puts the old value back afterwards, so tests can change HOME
 * freely. Modes are read back with stat, and failure cases expect false or an empty optional.
 */
#include "support/Paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/testing/TempDir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

class PathsTest : public ::testing::Test {
 protected:
  testing::TempDir temp_{"tarvo-paths"};

  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    dir_ = temp_.path();
    const char* old = std::getenv("HOME");
    // Copied because setenv may invalidate the pointer from getenv; an empty optional records that
    // HOME was unset, so TearDown can unset it again.
    oldHome_ = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (oldHome_)
      setenv("HOME", oldHome_->c_str(), 1);
    else
      unsetenv("HOME");
  }
  static unsigned modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
  fs::path dir_;
  std::optional<std::string> oldHome_;
};

TEST_F(PathsTest, HomeFollowsTheEnvironmentThenThePasswordDatabase) {
  EXPECT_EQ(paths::home(), dir_);
  EXPECT_EQ(paths::homePath("Library/Logs/Tarvo"), dir_ / "Library/Logs/Tarvo");
  // An empty HOME counts as unset, so the result depends on the machine and only its being
  // non-empty is checked.
  setenv("HOME", "", 1);
  EXPECT_FALSE(paths::home().empty());
  EXPECT_NE(paths::home(), fs::path(""));
  EXPECT_FALSE(paths::loginUserName().empty());
}

TEST_F(PathsTest, CreatesPrivateFoldersAndKeepsExistingOnes) {
  auto deep = dir_ / "a/b/c";
  umask(022);
  ASSERT_TRUE(paths::createPrivateDirectories(deep));
  EXPECT_EQ(modeOf(dir_ / "a"), 0700u);
  EXPECT_EQ(modeOf(deep), 0700u);
  EXPECT_TRUE(paths::createPrivateDirectories(deep));  // already there
  // A file in the way is not a folder.
  ASSERT_TRUE(paths::atomicWrite(dir_ / "file", "x"));
  // mkdir on "file" gives EEXIST and the loop goes on; mkdir on "file/sub" then fails because its
  // parent is no folder.
  EXPECT_FALSE(paths::createPrivateDirectories(dir_ / "file/sub"));
  EXPECT_FALSE(paths::createPrivateDirectories(""));
}

TEST_F(PathsTest, AtomicWriteReplacesWholeFileWithModeAndLeavesNoTemporaries) {
  auto file = dir_ / "prefs.json";
  ASSERT_TRUE(paths::atomicWrite(file, "first"));
  // The explicit length 12 (6 + 1 + 5) keeps the zero byte and what follows it.
  ASSERT_TRUE(paths::atomicWrite(file, std::string("second\0bytes", 12), 0640));
  EXPECT_EQ(paths::readFile(file), std::string("second\0bytes", 12));
  EXPECT_EQ(modeOf(file), 0640u);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  // A leftover temporary file would make this 2.
  EXPECT_EQ(entries, 1u);
}

TEST_F(PathsTest, FailuresAreReportedNotThrown) {
  // atomicWrite does not create parent folders, so opening its temporary file fails.
  EXPECT_FALSE(paths::atomicWrite(dir_ / "missing/dir/file", "x"));
  EXPECT_FALSE(paths::readFile(dir_ / "missing").has_value());
  // Opening a folder for reading succeeds; the S_ISDIR test is what rejects it.
  EXPECT_FALSE(paths::readFile(dir_).has_value());  // a folder is not a file
  ASSERT_TRUE(paths::atomicWrite(dir_ / "empty", ""));
  EXPECT_EQ(paths::readFile(dir_ / "empty"), std::string());
}

TEST_F(PathsTest, ReadsOnlyRegularFilesUpToTheCap) {
  ASSERT_TRUE(paths::atomicWrite(dir_ / "four", "abcd"));
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);  // opening it to read would wait for a writer
  fs::create_symlink(dir_ / "four", dir_ / "link");
  fs::create_symlink("/dev/zero", dir_ / "zero");
  // "four" is tried at its exact size and one byte below, which shows the cap is inclusive. Both
  // links are refused whatever they point to.
  struct Case {
    const char* name;
    std::size_t cap;
    std::optional<std::string> read;
  } cases[] = {
      {"four", 4, "abcd"},       {"four", 3, std::nullopt}, {"pipe", 4, std::nullopt},
      {"link", 4, std::nullopt}, {"zero", 4, std::nullopt}, {"missing", 4, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(paths::readRegularFile(dir_ / c.name, c.cap), c.read) << c.name;
  EXPECT_FALSE(paths::readRegularFile("/dev/zero", 4)) << "a device is refused, links or not";
}

}  // namespace
}  // namespace tarvo
