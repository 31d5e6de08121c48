/*
 * Checks the cache against CaptureStore::list on a real temporary folder, and uses the parse count
 * to show which files were read again. Between listings the tests add, replace and remove files.
 */
#include "history/CaptureListCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "history/HistoryTestHome.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

std::vector<SavedCapture> values(const CaptureListCache::Captures& captures) {
  std::vector<SavedCapture> out;
  for (const auto& c : captures) out.push_back(*c);
  return out;
}

class CaptureListCacheTest : public ::testing::Test {
 protected:
  void save(const std::string& name, const std::string& app, const std::string& body = "Body") {
    testing::TestHome::write(folder_ / name,
                             "# app=" + app + " path=ax status=ok totalMs=5 image=none\n" + body);
  }
  testing::TestHome home_;
  // Declared between home_ and cache_ because members are initialised in order and each one needs
  // the one before it.
  fs::path folder_ = home_.root() / "captures";
  CaptureListCache cache_{folder_};
};

TEST_F(CaptureListCacheTest, ListsAsTheStoreDoesAndParsesOnlyWhatIsNew) {
  save("2026-12-16T07:51:43Z-mail.txt", "Mail");
  save("2026-12-16T07:51:43Z-mail-2.txt", "Mail");
  save("2026-12-15T07:00:00Z-notes.txt", "Notes");
  testing::TestHome::write(folder_ / "notes.txt", "not a capture");
  EXPECT_EQ(values(cache_.list()), CaptureStore::list(folder_));
  // Three captures and notes.txt: a file that turns out to be no capture still costs one parse.
  EXPECT_EQ(cache_.parsedLastTime(), 4u);

  save("2026-12-17T08:00:00Z-code.txt", "Code");
  EXPECT_EQ(values(cache_.list()), CaptureStore::list(folder_));
  // The four known files, the rejected one among them, are not read again.
  EXPECT_EQ(cache_.parsedLastTime(), 1u);

  // A file replaced under its name is read again; a picture that appears is noticed.
  fs::path replacement = folder_ / "tmp";
  std::ofstream(replacement) << "# app=Notes path=ax status=ok totalMs=9 image=none\nNew body";
  // The rename puts a new inode under the old name, which is what the cache compares.
  fs::rename(replacement, folder_ / "2026-12-15T07:00:00Z-notes.txt");
  testing::TestHome::write(folder_ / "2026-12-17T08:00:00Z-code.jpg", "jpeg");
  fs::remove(folder_ / "2026-12-16T07:51:43Z-mail-2.txt");
  EXPECT_EQ(values(cache_.list()), CaptureStore::list(folder_));
  // The replaced file is the one parse; the new picture and the removed capture need none.
  EXPECT_EQ(cache_.parsedLastTime(), 1u);
}

TEST_F(CaptureListCacheTest, UnreadableFolderListsEmpty) {
  save("2026-12-16T07:51:43Z-mail.txt", "Mail");
  EXPECT_EQ(cache_.list().size(), 1u);
  fs::remove_all(folder_);
  EXPECT_TRUE(cache_.list().empty());
}

}  // namespace
}  // namespace tarvo
