/*
 * Checks the capture store against real files in a temporary home: naming, writing, reading back,
 * listing, pruning and deleting. The fixture's TestHome supplies the folder and in-memory
 * preferences; put and putCapture plant files directly, so a test can shape names and contents
 * that save would not write. Two values live for the whole process, the first prune notice and the
 * last capture's text, so SetUp clears both before each test body. Dates come from fixed strings
 * and prune and save are handed their `now`, so no expectation depends on the day of the run.
 */
#include "history/CaptureStore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/LastCapture.h"
#include "history/HistoryTestHome.h"
#include "support/Iso8601.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using testing::TestHome;

// The parse result is dereferenced unchecked, so callers must pass a well-formed timestamp that
// the parser accepts.
Date at(std::string_view iso) {
  return *iso8601::parse(iso);
}

TimingRow row(std::string app, std::optional<CapturePath> path = CapturePath::ax, std::string status = "ok",
              Date ts = at("2026-12-16T07:51:43Z")) {
  TimingRow r;
  r.ts = ts;
  r.app = std::move(app);
  r.path = path;
  // The expected header lines and the round-trip test spell out this 1234, so a new value here has
  // to be changed there too.
  r.totalMs = 1234;
  r.status = std::move(status);
  return r;
}

// Header with no image, a pane, zero walk counters and no winner. What varies is the row's app,
// path, status and time, the four values parseHeaderLine gives back.
std::string plainHeader(const TimingRow& r) {
  return CaptureStore::headerLine(r, false, true, {}, std::nullopt, 0, false, std::nullopt);
}

// home_ is a member, so the temporary home is in place before SetUp runs and lasts until after
// TearDown.
class CaptureStoreTest : public ::testing::Test {
 protected:
  // The notice is set once per process. Without the reset, a prune in an earlier test would break
  // the checks that expect no notice yet.
  void SetUp() override {
    CaptureStore::resetFirstPruneNoticeForTests();
    lastCapture::clearText();
  }
  void TearDown() override { CaptureStore::resetFirstPruneNoticeForTests(); }

  fs::path folder() const { return CaptureStore::folder(); }
  void put(const std::string& name, const std::string& contents) {
    TestHome::write(folder() / name, contents);
  }
  void putCapture(const std::string& name, const std::string& app = "Notes",
                  const std::string& body = "block") {
    // The short header leaves out the optional parts but still parses, so the file is listable.
    // `body` begins right after the first line feed and may hold further lines.
    put(name, "# app=" + app + " path=ax status=ok totalMs=5 image=none\n" + body);
  }
  bool has(const std::string& name) const { return fs::exists(folder() / name); }

  TestHome home_;
};

TEST_F(CaptureStoreTest, Slugs) {
  struct Case {
    std::string name;
    std::string slug;
  };
  // One hundred letters must come back as 64 lower-case ones, the slug's length limit.
  const std::string hundred(100, 'Q');
  const std::vector<Case> cases = {
      {"Google Chrome", "google-chrome"},
      {"Visual Studio Code", "visual-studio-code"},
      {"", "app"},
      {"!!! ???", "app"},
      {"--Tarvo--", "tarvo"},
      {"Foo  &*  Bar", "foo-bar"},
      {"Office 365", "office-365"},
      {hundred, std::string(64, 'q')},
      {"Cr\xC3\xA8me Br\xC3\xBBL\xC3\xA9"
       "e",
       "cr\xC3\xA8me-br\xC3\xBBl\xC3\xA9"
       "e"},  // accents stay, lower-cased
      {"\xC3\x89"
       "cole",
       "\xC3\xA9"
       "cole"},  // É → é
      {"E\xCC\x81"
       "cole",
       "e\xCC\x81"
       "cole"},  // a decomposed accent stays with its letter
      {"\xE5\xBE\xAE\xE4\xBF\xA1 (WeChat)", "\xE5\xBE\xAE\xE4\xBF\xA1-wechat"},
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82!",
       "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(CaptureStore::slug(c.name), c.slug) << c.name;
}

// Counting letters alone is not enough: 64 letters of four bytes make 256 bytes, more than the 255
// that common file systems allow in a name. With at most 200 bytes of slug, the 20-byte timestamp,
// a hyphen and ".txt" bring the name to 225, which leaves room for a "-2" suffix.
TEST_F(CaptureStoreTest, SlugOfLongFourByteLettersStillMakesAWritableName) {
  std::string name;
  for (int i = 0; i < 64; ++i) name += "\xF0\x9D\x90\x9A";  // U+1D41A, a letter of four bytes
  const std::string s = CaptureStore::slug(name);
  EXPECT_LE(s.size(), 200u);
  EXPECT_FALSE(s.empty());
  TimingRow r = row(name);
  // Asked before the save, because afterwards the name is taken and the same call would answer
  // with "-2".
  const std::string stem = CaptureStore::uniqueStem(r, folder());
  EXPECT_TRUE(CaptureStore::save(home_.prefs(), r, plainHeader(r), "text", r.ts));
  EXPECT_TRUE(has(stem + ".txt"));
}

TEST_F(CaptureStoreTest, UniqueStemSkipsTakenTextAndImageNames) {
  const TimingRow r = row("Google Chrome");
  const std::string base = "2026-12-16T07:51:43Z-google-chrome";
  EXPECT_EQ(CaptureStore::uniqueStem(r, folder()), base);
  // An image alone is enough to take a stem; otherwise a new text file would be paired with an
  // older press's picture.
  put(base + ".jpg", "");
  EXPECT_EQ(CaptureStore::uniqueStem(r, folder()), base + "-2");
  put(base + ".txt", "");
  put(base + "-2.txt", "");
  EXPECT_EQ(CaptureStore::uniqueStem(r, folder()), base + "-3");
  // A name without letters or digits falls back to "app", so the stem does not end in a bare
  // hyphen.
  EXPECT_EQ(CaptureStore::uniqueStem(row("..."), folder()), "2026-12-16T07:51:43Z-app");
}

TEST_F(CaptureStoreTest, HeaderLineWritesEveryPart) {
  AXRegionWinner winner;
  winner.position = 2;
  winner.role = "AXScrollArea";
  // The frame is written as whole numbers, halves rounded away from zero: 10.5 gives 11, -10.5
  // gives -11 and 799.4 gives 799. NaN has no whole value and is written as 0.
  winner.frame = {10.5, -10.5, 799.4, std::nan("")};
  winner.tiledPosition = AXTiledPosition::nonRightmost;
  winner.admittedByRootContentRule = true;
  const std::string line = CaptureStore::headerLine(row("Notes"), false, true, {1, 2, 3, 4, 5},
                                                    AXWalkSource::windowNoRegion, 3, true, winner);
  EXPECT_EQ(
      line,
      "# app=Notes path=ax status=ok totalMs=1234 image=none walk=visited:1,text:2,capped:3,zero:4,role:5 "
      "walksrc=window-noregion region=qualifying:3,timedout:yes winner=pos:2,role:AXScrollArea,"
      "frame:11.-11.799.0,tiled:nonrightmost,admitted:yes pane=yes");
  // With nothing to report the writer still puts down every part, as zeros, "none" or "no", and a
  // missing path leaves "path=" empty. The reader, by contrast, lets the optional parts be absent.
  EXPECT_EQ(
      CaptureStore::headerLine(row("X", std::nullopt), true, false, {}, std::nullopt, 0, false, std::nullopt),
      "# app=X path= status=ok totalMs=1234 image=yes walk=visited:0,text:0,capped:0,zero:0,role:0 "
      "walksrc=none region=qualifying:0,timedout:no winner=none pane=no");
  // These values fit no integer type. The written digits are left open; what matters is that the
  // line still matches the pattern, since an unreadable header would drop the capture from the
  // list.
  winner.frame = {1e300, -1e300, 0, 0};
  EXPECT_TRUE(CaptureStore::parseHeaderLine(
      CaptureStore::headerLine(row("Notes"), false, true, {}, std::nullopt, 0, false, winner)));
}

TEST_F(CaptureStoreTest, HeaderRoundTrip) {
  struct Case {
    std::string app;
    std::optional<CapturePath> path;
    std::string readApp;
    std::string readPath;
  };
  // The second name contains " path=" and " status=" itself. The pattern's app group is greedy, so
  // it runs to the last " path=" that lets the rest match and the whole name comes back. A
  // carriage return with its line feed counts as one break and becomes one space; U+2028 counts as
  // a break too.
  const std::vector<Case> cases = {
      {"Notes", CapturePath::ax, "Notes", "ax"},
      {"My App = 2  path=x status=y", CapturePath::chrome, "My App = 2  path=x status=y", "chrome"},
      {"Shot", std::nullopt, "Shot", ""},
      {"", CapturePath::screenshot, "", "screenshot"},
      // Line breaks would split the header line; they are written as spaces.
      {"Two\nLines", CapturePath::ax, "Two Lines", "ax"},
      {"Cr\r\nLf", CapturePath::ax, "Cr Lf", "ax"},
      {"Sep\xE2\x80\xA8"
       "arator",
       CapturePath::ax, "Sep arator", "ax"},
  };
  for (const auto& c : cases) {
    const TimingRow r = row(c.app, c.path, "fallback:chrome-12");
    auto parsed = CaptureStore::parseHeaderLine(plainHeader(r));
    ASSERT_TRUE(parsed) << c.app;
    EXPECT_EQ(*parsed, (CaptureStore::HeaderFields{c.readApp, c.readPath, "fallback:chrome-12", 1234}))
        << c.app;
  }
}

TEST_F(CaptureStoreTest, HeaderReaderAcceptsOptionalPartsInOrderOnly) {
  struct Case {
    std::string line;
    bool accepted;
  };
  const std::string base = "# app=A path=ax status=ok totalMs=7 image=none";
  // Parts may be missing but not swapped, so "pane" before "walksrc" fails. A role takes letters
  // alone, which rules out "AX1". The two long totals are the largest 64-bit signed value and one
  // more: the second matches the digits of the pattern but does not fit totalMs, so the line is
  // refused.
  const std::vector<Case> cases = {
      {base, true},
      {base + " pane=yes", true},
      {base + " walksrc=window", true},
      {base + " winner=pos:1,role:AXGroup,frame:-1.2.3.4,tiled:rightmost,admitted:no pane=no", true},
      {base + " winner=pos:1,role:AX1,frame:1.2.3.4,tiled:none,admitted:no", false},
      {base + " pane=yes walksrc=none", false},
      {base + " walksrc=elsewhere", false},
      {"# app=A path=ax status=ok totalMs=9223372036854775807 image=none", true},
      {"# app=A path=ax status=ok totalMs=9223372036854775808 image=none", false},
      {"# app=A path=ax status= totalMs=7 image=none", false},
      {"#app=A path=ax status=ok totalMs=7 image=none", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CaptureStore::parseHeaderLine(c.line).has_value(), c.accepted) << c.line;
}

TEST_F(CaptureStoreTest, ListParsesNewestFirstByName) {
  putCapture("2026-01-02T00:00:00Z-old.txt", "Old", "Header one\nrest");
  putCapture("2026-01-03T00:00:00Z-new.txt", "New", "");
  put("2026-01-03T00:00:00Z-new.jpg", "jpeg");
  // No line feed follows the header, so the file is a valid capture with an empty body, and an
  // empty body means an empty `header` field.
  put("2026-01-04T00:00:00Z-only-header.txt", "# app=Solo path= status=ok totalMs=1 image=none");
  put("2026-01-05T00:00:00Z-bad.txt", "not a header\nbody");
  // A lone E9 byte is not valid UTF-8, so this file is left out although its header otherwise has
  // the right shape.
  put("2026-01-06T00:00:00Z-latin1.txt", "# app=\xE9 path= status=ok totalMs=1 image=none\n");
  put("undated.txt", "# app=A path= status=ok totalMs=1 image=none\n");
  put("2026-01-07T00:00:00Z-upper.TXT", "# app=A path= status=ok totalMs=1 image=none\n");
  // Written last, so disk dates do not decide the order.
  putCapture("2026-01-01T00:00:00Z-oldest.txt", "Oldest");

  auto captures = CaptureStore::list();
  // Nine text files were planted and one picture. The bad header, the invalid UTF-8, the undated
  // name and the upper-case extension drop out, which leaves the captures of January 4, 3, 2 and
  // 1.
  ASSERT_EQ(captures.size(), 4u);
  EXPECT_EQ(captures[0].id, "2026-01-04T00:00:00Z-only-header.txt");
  EXPECT_EQ(captures[0].body, "");
  EXPECT_EQ(captures[0].header, "");
  EXPECT_EQ(captures[1].id, "2026-01-03T00:00:00Z-new.txt");
  EXPECT_EQ(captures[1].imageURL, folder() / "2026-01-03T00:00:00Z-new.jpg");
  EXPECT_EQ(captures[2].app, "Old");
  // `header` is the first line of the body, not the "# app=" line that opens the file.
  EXPECT_EQ(captures[2].header, "Header one");
  EXPECT_EQ(captures[2].body, "Header one\nrest");
  EXPECT_EQ(captures[2].timestamp, at("2026-01-02T00:00:00Z"));
  EXPECT_EQ(captures[2].url, folder() / "2026-01-02T00:00:00Z-old.txt");
  EXPECT_FALSE(captures[2].imageURL);
  EXPECT_EQ(captures[3].app, "Oldest");
  // Newer files that are not captures are passed over, as the list passes them.
  const std::optional<SavedCapture> newest = CaptureStore::newest();
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->id, captures[0].id);
}

TEST_F(CaptureStoreTest, ListReadsOnlyRegularFilesOfACaptureSize) {
  putCapture("2026-01-01T00:00:00Z-real.txt", "Real");
  const fs::path pipe = folder() / "2026-01-02T00:00:00Z-pipe.txt";
  // A plain open for reading would block on this pipe until a writer came, so the file type has to
  // be checked before the open.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Following this link would lead to a device that yields zero bytes without end.
  fs::create_symlink("/dev/zero", folder() / "2026-01-03T00:00:00Z-zero.txt");
  const fs::path huge = folder() / "2026-01-04T00:00:00Z-huge.txt";
  // The header is valid, so the size, one byte over the limit, is the sole reason to leave this
  // file out.
  put(huge.filename().string(), "# app=Huge path=ax status=ok totalMs=5 image=none\n");
  fs::resize_file(huge, CaptureStore::kMaxFileBytes + 1);  // sparse: costs no disk

  std::atomic<bool> done = false;
  std::vector<SavedCapture> captures;
  // The list runs on its own thread so that this one can watch the pipe meanwhile. `captures` is
  // read after the join, when the lister no longer writes it.
  std::thread lister([&] {
    captures = CaptureStore::list();
    done = true;
  });
  // Opening the pipe's writing end succeeds only while a reader holds it; that also lets a
  // reader stuck waiting for a writer go, so a failing list still ends.
  bool pipeOpened = false;
  while (!done) {
    if (int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
      pipeOpened = true;
      ::close(fd);
    }
    std::this_thread::yield();
  }
  lister.join();
  EXPECT_FALSE(pipeOpened) << "the list opened a pipe named like a capture";
  ASSERT_EQ(captures.size(), 1u);
  EXPECT_EQ(captures[0].app, "Real");
}

TEST_F(CaptureStoreTest, MissingFolderListsNothing) {
  EXPECT_TRUE(CaptureStore::list().empty());
  EXPECT_FALSE(CaptureStore::newest());
  EXPECT_EQ(CaptureStore::prune(home_.prefs(), at("2026-01-01T00:00:00Z")), 0);
  EXPECT_FALSE(CaptureStore::firstPruneNotice());
}

TEST_F(CaptureStoreTest, PruneBoundaries) {
  struct Case {
    std::optional<std::string> setting;
    std::int64_t window;  // 0: every dated file goes
  };
  // An absent or unknown setting means 24 hours, the same as "24h"; "off" has no window at all.
  const std::vector<Case> cases = {
      {std::nullopt, 86400}, {"24h", 86400}, {"bogus", 86400}, {"7d", 604800}, {"off", 0}};
  const Date now = at("2026-06-01T12:00:00Z");
  for (const auto& c : cases) {
    const std::string label = c.setting.value_or("(none)");
    if (c.setting) {
      home_.prefs().set("captureRetention", *c.setting);
    } else {
      home_.prefs().remove("captureRetention");
    }
    // A file exactly as old as the window stays and one a second older goes. For 24 hours and noon
    // on June 1, 2026-05-31T12:00:00Z is kept and 2026-05-31T11:59:59Z is removed. With "off" the
    // edge is `now` itself, and even that file goes.
    const Date edge = now - std::chrono::seconds(c.window ? c.window : 0);
    const std::string kept = iso8601::format(edge) + "-edge";
    const std::string gone = iso8601::format(edge - std::chrono::seconds(1)) + "-older";
    putCapture(kept + ".txt");
    put(kept + ".jpg", "");
    putCapture(gone + ".txt");
    put(gone + ".jpg", "");
    put("undated.txt", "x");
    put("2026-05-01T00:00:00Z-notes.md", "x");

    const std::int64_t count = CaptureStore::prune(home_.prefs(), now);
    EXPECT_FALSE(has(gone + ".txt")) << label;
    EXPECT_FALSE(has(gone + ".jpg")) << label;
    EXPECT_EQ(has(kept + ".txt"), c.window != 0) << label;
    EXPECT_EQ(has(kept + ".jpg"), c.window != 0) << label;
    // Pictures are removed but not counted: one text file goes with a window, both go with "off".
    EXPECT_EQ(count, c.window ? 1 : 2) << label;
    EXPECT_TRUE(has("undated.txt")) << label;
    EXPECT_TRUE(has("2026-05-01T00:00:00Z-notes.md")) << label;
    // Each case starts from an empty folder, since leftovers would change the next count; the next
    // put creates it again.
    fs::remove_all(folder());
  }
}

// Both names have the right shape, yet their years give no date. Such files count as undated:
// prune neither removes nor counts them, and the list leaves them out.
TEST_F(CaptureStoreTest, NamesDatedBeyondTheClockAreUndated) {
  EXPECT_EQ(CaptureStore::timestamp("3026-01-15T08:00:00Z-notes.txt"), std::nullopt);
  EXPECT_EQ(CaptureStore::timestamp("1000-01-01T00:00:00Z-notes.txt"), std::nullopt);
  putCapture("3026-01-15T08:00:00Z-future.txt");
  putCapture("1000-01-01T00:00:00Z-past.txt");
  putCapture("2026-01-15T08:00:00Z-old.txt");
  EXPECT_EQ(CaptureStore::prune(home_.prefs(), at("2026-06-01T12:00:00Z")), 1);
  EXPECT_TRUE(has("3026-01-15T08:00:00Z-future.txt"));
  EXPECT_TRUE(has("1000-01-01T00:00:00Z-past.txt"));
  EXPECT_TRUE(CaptureStore::list().empty());
}

TEST_F(CaptureStoreTest, FirstPruneNoticeIsSetOnceByTextRemovals) {
  const Date now = at("2026-06-01T12:00:00Z");
  put("2026-01-01T00:00:00Z-a.jpg", "");
  // Removing a picture alone counts as 0 and must not use up the one notice of the process.
  EXPECT_EQ(CaptureStore::prune(home_.prefs(), now), 0);
  EXPECT_FALSE(CaptureStore::firstPruneNotice());

  home_.prefs().set("captureRetention", "7d");
  for (const char* n : {"a", "b", "c"}) putCapture(std::string("2026-01-01T00:00:0") + "0Z-" + n + ".txt");
  put("2026-01-01T00:00:00Z-b.jpg", "");
  EXPECT_EQ(CaptureStore::prune(home_.prefs(), now), 3);
  EXPECT_EQ(CaptureStore::firstPruneNotice(), (CaptureStore::PruneNotice{3, CaptureRetention::sevenDays}));

  home_.prefs().set("captureRetention", "off");
  putCapture("2026-05-31T12:00:00Z-x.txt");
  putCapture("2026-05-31T12:00:01Z-y.txt");
  // Both files are about a day old and would survive "7d"; "off" removes them. The notice still
  // tells of the first three, with the retention in force then.
  EXPECT_EQ(CaptureStore::prune(home_.prefs(), now), 2);
  EXPECT_EQ(CaptureStore::firstPruneNotice(), (CaptureStore::PruneNotice{3, CaptureRetention::sevenDays}));
}

TEST_F(CaptureStoreTest, DeleteForgetsTheLastCaptureOnlyWhenItIsThatBody) {
  putCapture("2026-01-01T00:00:00Z-older.txt", "A", "older body");
  putCapture("2026-01-02T00:00:00Z-newest.txt", "A", "newest body");
  put("2026-01-02T00:00:00Z-newest.jpg", "");
  lastCapture::setText("newest body");

  auto captures = CaptureStore::list();
  ASSERT_EQ(captures.size(), 2u);
  // The list is newest first, so index 1 is the older capture. Its body differs from the
  // remembered text, which therefore stays.
  CaptureStore::deleteCapture(captures[1]);
  EXPECT_EQ(lastCapture::text(), "newest body");
  CaptureStore::deleteCapture(captures[0]);
  EXPECT_FALSE(lastCapture::text());
  EXPECT_FALSE(has("2026-01-02T00:00:00Z-newest.jpg"));
  EXPECT_TRUE(CaptureStore::list().empty());
}

TEST_F(CaptureStoreTest, DeleteAllRemovesCaptureFilesAndForgetsTheLastCapture) {
  lastCapture::setText("kept while the folder is missing");
  // The folder does not exist yet, so it cannot be listed, and the remembered text has to survive
  // the call.
  CaptureStore::deleteAll();
  EXPECT_TRUE(lastCapture::text());

  putCapture("2026-01-01T00:00:00Z-a.txt");
  // Unlike prune, deleteAll goes by the extension and needs no date in the name.
  put("undated.jpg", "");
  put("keep.md", "");
  CaptureStore::deleteAll();
  EXPECT_FALSE(lastCapture::text());
  EXPECT_FALSE(has("2026-01-01T00:00:00Z-a.txt"));
  EXPECT_FALSE(has("undated.jpg"));
  EXPECT_TRUE(has("keep.md"));
}

TEST_F(CaptureStoreTest, SaveWritesAPrivateFileAndPrunes) {
  const TimingRow r = row("Google Chrome", CapturePath::chrome);
  ASSERT_TRUE(CaptureStore::save(home_.prefs(), r, plainHeader(r), "Header\n---\ntext", r.ts));
  struct stat st {};
  ASSERT_EQ(::stat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The second save prunes with the row's own time in 2026 and the default 24 hours, so a file
  // from 2020 must be gone afterwards.
  putCapture("2020-01-01T00:00:00Z-ancient.txt");
  ASSERT_TRUE(CaptureStore::save(home_.prefs(), r, plainHeader(r), "second", r.ts));
  EXPECT_FALSE(has("2020-01-01T00:00:00Z-ancient.txt"));

  auto captures = CaptureStore::list();
  ASSERT_EQ(captures.size(), 2u);
  // Same second: the listing order between them is the folder's, so compare by name.
  std::sort(captures.begin(), captures.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  // The same row saved twice gives the second file the "-2" stem. It sorts first because a hyphen
  // comes before a dot in byte order.
  EXPECT_EQ(captures[0].id, "2026-12-16T07:51:43Z-google-chrome-2.txt");
  EXPECT_EQ(captures[0].body, "second");
  EXPECT_EQ(captures[1].id, "2026-12-16T07:51:43Z-google-chrome.txt");
  EXPECT_EQ(captures[1].body, "Header\n---\ntext");
  EXPECT_EQ(captures[1].path, "chrome");
  EXPECT_EQ(captures[1].header, "Header");
}

TEST_F(CaptureStoreTest, SaveWithRetentionOffWritesNothing) {
  home_.prefs().set("captureRetention", "off");
  const TimingRow r = row("Notes");
  EXPECT_FALSE(CaptureStore::save(home_.prefs(), r, plainHeader(r), "text", r.ts));
  // Retention is looked at before anything is created, so not even the folder appears.
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(CaptureStoreTest, RetentionSetting) {
  EXPECT_EQ(CaptureRetention::current(home_.prefs()), CaptureRetention::twentyFourHours);
  // A number is not one of the known setting strings, so it reads as the default rather than as
  // seven days.
  home_.prefs().set("captureRetention", 7);
  EXPECT_EQ(CaptureRetention::current(home_.prefs()), CaptureRetention::twentyFourHours);
  CaptureRetention::setCurrent(home_.prefs(), CaptureRetention::sevenDays);
  EXPECT_EQ(home_.prefs().snapshot()["captureRetention"], "7d");
  EXPECT_EQ(CaptureRetention::current(home_.prefs()), CaptureRetention::sevenDays);
  CaptureRetention::setCurrent(home_.prefs(), CaptureRetention::off);
  EXPECT_EQ(CaptureRetention::current(home_.prefs()), CaptureRetention::off);
}

}  // namespace
}  // namespace tarvo
