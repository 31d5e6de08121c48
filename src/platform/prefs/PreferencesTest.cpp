/*
 * Checks the preference store from the file up: what lands on disk, how damaged files are treated,
 * how typed reads coerce, and how the application's domain is handed out. Tests that touch files
 * run on a fixture that gives each one a temporary home folder and resets the process-wide hooks
 * around it. The state behind a file domain is shared by path and outlives its instances, so many
 * tests write through one instance and look through another. The coercion tests run over an
 * in-memory fake, which inherits the same typed reads as the file domain.
 */
#include "platform/prefs/Preferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/prefs/FakePreferences.h"
#include "platform/prefs/JsonFileDomain.h"
#include "support/Paths.h"

#include "support/testing/LogCapture.h"
#include "support/testing/TempDir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The members initialise in declaration order and each needs the one before it: the folder, its
// path, then the home override. Reordering them would use a path that is not yet set.
class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    Preferences::resetForTests();
  }
  void TearDown() override {
    // The set-aside function is global to the process; null puts the real rename back, so a
    // failing one from this test cannot reach the next.
    JsonFileDomain::setSetAsideForTests(nullptr);
    // Also drops a guard that captured the finished test's locals by reference.
    Preferences::resetForTests();
  }
  static unsigned modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // Keeps the permission, set-id and sticky bits and drops the file type, so the result compares
    // with plain octal modes.
    return st.st_mode & 07777;
  }
  fs::path prefsDir() const { return home_ / "Library/Preferences"; }
  testing::TempDir temp_{"tarvo-prefs"};
  fs::path home_ = temp_.path();
  testing::ScopedHome scopedHome_{home_};
};

using JsonFileDomainTest = TempHome;

TEST_F(JsonFileDomainTest, WritesPrivateFilesAndReadsThemBack) {
  JsonFileDomain domain("com.example.test");
  EXPECT_EQ(domain.all(), Json::object());
  EXPECT_FALSE(domain.value("missing"));
  ASSERT_TRUE(domain.set("name", "Ada"));
  ASSERT_TRUE(domain.set("count", 3));
  auto file = prefsDir() / "com.example.test.json";
  EXPECT_EQ(modeOf(prefsDir()), 0700u);
  EXPECT_EQ(modeOf(home_ / "Library"), 0700u);
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(Json::parse(*paths::readFile(file)), (Json{{"name", "Ada"}, {"count", 3}}));

  // A second instance for the same name shares the lock and the cache, so a key removed through it
  // is gone from the first at once.
  JsonFileDomain other("com.example.test");
  EXPECT_EQ(other.value("name"), Json("Ada"));
  ASSERT_TRUE(other.remove("name"));
  EXPECT_FALSE(domain.value("name"));
  // Removing an absent key writes nothing and still counts as success.
  EXPECT_TRUE(domain.remove("never-there"));
}

// An outside change is noticed by comparing the file's stamp on each read. The set leaves 13 bytes
// of indented text and the replacement has 8, so here the size alone would give it away.
TEST_F(JsonFileDomainTest, SeesChangesMadeBehindItsBack) {
  JsonFileDomain domain("com.example.fresh");
  ASSERT_TRUE(domain.set("a", 1));
  EXPECT_EQ(domain.value("a"), Json(1));
  // Another writer replaces the file (a new inode, maybe the same size and second).
  ASSERT_TRUE(paths::atomicWrite(prefsDir() / "com.example.fresh.json", R"({"a": 2})"));
  EXPECT_EQ(domain.value("a"), Json(2));
  // A missing file has a stamp of its own, different from the cached one, so the next read empties
  // the cache.
  fs::remove(prefsDir() / "com.example.fresh.json");
  EXPECT_FALSE(domain.value("a"));
}

TEST_F(JsonFileDomainTest, WholeDomainReplaceAndRemove) {
  JsonFileDomain domain("com.example.whole");
  auto file = prefsDir() / "com.example.whole.json";
  ASSERT_TRUE(domain.replaceAll(Json{{"x", true}, {"list", {1, 2}}}));
  EXPECT_EQ(domain.all(), (Json{{"x", true}, {"list", {1, 2}}}));
  // Anything but an object is refused before the file is touched.
  EXPECT_FALSE(domain.replaceAll(Json::array()));
  // An empty object deletes the file instead of writing empty braces.
  ASSERT_TRUE(domain.replaceAll(Json::object()));
  EXPECT_FALSE(fs::exists(file));
  ASSERT_TRUE(domain.set("y", 1));
  ASSERT_TRUE(domain.removeDomain());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(domain.removeDomain());  // nothing there is fine
}

// Reading alone leaves a damaged file in place; it is the first write that moves it. That write
// starts from an empty object, so the new file holds just the key being set.
TEST_F(JsonFileDomainTest, DamagedFileReadsEmptyAndIsKeptAsideOnTheNextWrite) {
  ASSERT_TRUE(paths::createPrivateDirectories(prefsDir()));
  auto file = prefsDir() / "com.example.bad.json";
  ASSERT_TRUE(paths::atomicWrite(file, "{not json"));
  JsonFileDomain domain("com.example.bad");
  EXPECT_EQ(domain.all(), Json::object());
  ASSERT_TRUE(domain.set("k", "v"));
  auto aside = prefsDir() / "com.example.bad.json.unreadable";
  EXPECT_EQ(paths::readFile(aside), "{not json");
  EXPECT_EQ(domain.all(), (Json{{"k", "v"}}));
}

// Copies take the first free name. With "-2" taken beforehand, the first damaged file gets the
// bare ".unreadable", the second finds that and "-2" in use and becomes "-3", and the third
// becomes "-4".
TEST_F(JsonFileDomainTest, EachDamagedFileIsSetAsideWithoutReplacingAnEarlierCopy) {
  ASSERT_TRUE(paths::createPrivateDirectories(prefsDir()));
  const auto file = prefsDir() / "com.example.bad.json";
  const auto aside = [&](const std::string& suffix) {
    return prefsDir() / ("com.example.bad.json.unreadable" + suffix);
  };
  ASSERT_TRUE(paths::atomicWrite(aside("-2"), "taken"));
  JsonFileDomain domain("com.example.bad");
  for (const char* damaged : {"{first", "{second", "{third"}) {
    ASSERT_TRUE(paths::atomicWrite(file, damaged));
    // Each round's damaged text replaces the good file that the previous round's set wrote, so
    // this read must reload and mark the file unreadable again.
    EXPECT_EQ(domain.all(), Json::object()) << damaged;
    ASSERT_TRUE(domain.set("k", damaged)) << damaged;
  }
  EXPECT_EQ(paths::readFile(aside("")), "{first");
  EXPECT_EQ(paths::readFile(aside("-2")), "taken");
  EXPECT_EQ(paths::readFile(aside("-3")), "{second");
  EXPECT_EQ(paths::readFile(aside("-4")), "{third");
  EXPECT_EQ(domain.all(), (Json{{"k", "{third"}}));
}

// The log may give the size of a damaged file but nothing it contains. The text here lacks its
// closing brace, so it is 24 bytes that do not parse.
TEST_F(JsonFileDomainTest, DamagedFileLeavesATrailWithoutItsContents) {
  ASSERT_TRUE(paths::createPrivateDirectories(prefsDir()));
  const std::string damaged = "{\"token\": \"s3cr3t-value\"";
  ASSERT_TRUE(paths::atomicWrite(prefsDir() / "com.example.bad.json", damaged));
  // Capture starts before the first read, because that read is what logs.
  testing::LogCapture trail(log::bit(log::Category::platform_prefs));
  JsonFileDomain domain("com.example.bad");
  EXPECT_EQ(domain.all(), Json::object());
  // One line per load: another read of the unchanged file would return early and log nothing more.
  ASSERT_EQ(trail.lines().size(), 1u) << trail.all();
  EXPECT_EQ(trail.lines()[0], "tarvo.platform.prefs: com.example.bad.json: not a JSON object (" +
                                  std::to_string(damaged.size()) + " bytes); its settings read as unset");
  EXPECT_EQ(trail.all().find("s3cr3t"), std::string::npos);
}

TEST_F(JsonFileDomainTest, FileNestedTooDeeplyIsSetAsideLikeADamagedOne) {
  // Builds objects inside each other around a 1; a depth of 2 gives {"k":{"k":1}}.
  auto nested = [](int depth) {
    std::string text = "{\"k\":";
    for (int i = 1; i < depth; ++i) text += "{\"k\":";
    return text + "1" + std::string(depth, '}');
  };
  ASSERT_TRUE(paths::createPrivateDirectories(prefsDir()));
  auto file = prefsDir() / "com.example.deep.json";
  ASSERT_TRUE(paths::atomicWrite(file, nested(JsonFileDomain::kMaxNestingDepth)));
  JsonFileDomain domain("com.example.deep");
  // The limit is inclusive: exactly 128 levels still load, so the new key joins the old one and
  // the domain has two. Had the file been set aside, only one would be left.
  ASSERT_TRUE(domain.set("k2", 2)) << "a file at the bound is read and kept";
  EXPECT_EQ(domain.all().size(), 2u);

  // Five bytes to open a level and one to close it make 600,001 bytes in all, which is under the
  // size cap. It is therefore the depth check that rejects this file, before the parser sees it.
  const std::string deep = nested(100'000);
  ASSERT_TRUE(paths::atomicWrite(file, deep));
  EXPECT_EQ(domain.all(), Json::object());
  ASSERT_TRUE(domain.set("k", "v"));
  EXPECT_EQ(paths::readFile(prefsDir() / "com.example.deep.json.unreadable"), deep);
  EXPECT_EQ(domain.all(), (Json{{"k", "v"}}));
}

// Text past the bound whose string holds a run of NUL bytes that ends one 64 KiB read: the run is
// part of the text, so the file is too large however the reads fall.
std::string largeWithANulRunInside(const std::string& head) {
  // The run starts at byte 1,048,482 and ends at 1,114,112, so it fills the last 94 bytes of the
  // sixteenth read and the whole seventeenth. The eighteenth read brings three more bytes.
  // Counting the run gives 1,114,115 bytes, over the cap; forgetting it would give 1,048,485,
  // which would pass.
  const std::size_t runStart = JsonFileDomain::kMaxBytes - 94, runEnd = 17 * 65536;
  return head + std::string(runStart - head.size(), 'x') + std::string(runEnd - runStart, '\0') + "y\"}";
}

// Trailing NULs are counted but never added to the text, so two megabytes of them after a short
// setting still load. The same bytes followed by more text count toward the cap.
TEST_F(JsonFileDomainTest, ANulPaddedTailIsNoPartOfTheTextAndALargeFileIsNotReadOn) {
  const std::string settings = "{\"captureRetention\": \"7d\"}\n";
  const std::string large =
      "{\"captureRetention\": \"7d\", \"blob\": \"" + std::string(JsonFileDomain::kMaxBytes, 'x') + "\"}";
  struct Case {
    const char* what;
    std::string contents;
    std::optional<std::string> retention;
  };
  const Case cases[] = {
      {"NUL-padded", settings + std::string(4096, '\0'), "7d"},
      {"padded past the bound", settings + std::string(JsonFileDomain::kMaxBytes * 2, '\0'), "7d"},
      {"text past the bound", large, std::nullopt},
      {"text past the bound with NULs inside",
       largeWithANulRunInside("{\"captureRetention\": \"7d\", \"blob\": \""), std::nullopt},
  };
  ASSERT_TRUE(paths::createPrivateDirectories(prefsDir()));
  for (const Case& c : cases) {
    ASSERT_TRUE(paths::atomicWrite(prefsDir() / "com.example.tail.json", c.contents));
    // A new instance each round still finds the shared state of the previous one; the replaced
    // file's stamp makes it reload.
    EXPECT_EQ(JsonFileDomain("com.example.tail").string("captureRetention"), c.retention) << c.what;
  }
}

// When no copy can be made, the write must report failure and leave the damaged file byte for byte
// as it was, while readers in this process still see what was asked. The last case is the
// counterpart, where the copy succeeds and the write goes through.
TEST_F(JsonFileDomainTest, ADamagedFileIsNeverReplacedUnlessItsCopyWasMade) {
  const auto file = prefsDir() / "com.example.bad.json";
  const auto aside = [&](int n) {
    return prefsDir() / ("com.example.bad.json.unreadable" + (n > 1 ? "-" + std::to_string(n) : ""));
  };
  const auto takeEveryName = [&] {
    // Must equal the limit on set-aside names in JsonFileDomain.cpp; if that limit grows, a free
    // name remains and the case no longer fails.
    for (int n = 1; n <= 1000; ++n) ASSERT_TRUE(paths::atomicWrite(aside(n), "taken"));
  };
  // errno is part of the contract: EEXIST would make the caller try the next name, while any other
  // value stops it at once. Without captures the lambda converts to the plain function pointer the
  // hook takes.
  const JsonFileDomain::SetAside failing = [](const fs::path&, const fs::path&) {
    errno = EIO;
    return false;
  };
  const std::string large = largeWithANulRunInside("{\"a\":\"");
  // Seventeen reads of 65,536 bytes plus the three closing bytes; this pins the layout the case
  // depends on.
  ASSERT_EQ(large.size(), 1'114'115u);
  struct Case {
    const char* what;
    std::string damaged;
    std::function<void()> prepare;
    JsonFileDomain::SetAside setAside;  // none: the real one
    bool removeAll;                     // the write removes the domain instead of setting a value
    bool copied;                        // the damaged text is set aside (else the file stays as it was)
    std::string why;                    // what the log says when it is not
  };
  const Case cases[] = {
      {"every name up to -1000 taken", "{taken", takeEveryName, nullptr, false, false,
       "every name up to com.example.bad.json.unreadable-1000 is taken"},
      {"the rename fails", "{failing", {}, failing, false, false, "errno 5"},
      {"the rename fails on removing the domain", "{failing to remove", {}, failing, true, false, "errno 5"},
      {"text past the bound with NULs inside", large, {}, nullptr, false, true, ""},
  };
  for (const Case& c : cases) {
    // The cases share one file name, so names taken by an earlier case must go before the next one
    // starts.
    fs::remove_all(prefsDir());
    ASSERT_TRUE(paths::createPrivateDirectories(prefsDir()));
    if (c.prepare) c.prepare();
    ASSERT_TRUE(paths::atomicWrite(file, c.damaged));
    // Set in every round, since a null entry has to undo the failing rename of the case before.
    JsonFileDomain::setSetAsideForTests(c.setAside);
    testing::LogCapture trail(log::bit(log::Category::platform_prefs));
    JsonFileDomain domain("com.example.bad");
    EXPECT_TRUE(domain.all().empty()) << c.what;
    const bool written = c.removeAll ? domain.removeDomain() : domain.set("k", "v");

    EXPECT_EQ(written, c.copied) << c.what;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing over a megabyte of text.
    EXPECT_TRUE(paths::readFile(c.copied ? aside(1) : file) == c.damaged) << c.what;
    // What was asked holds for this run, written or not.
    const Json asked = c.removeAll ? Json::object() : Json{{"k", "v"}};
    // A refused write leaves both the file and its stamp alone, so this new instance does not
    // reload and gets the shared in-memory value.
    EXPECT_TRUE(JsonFileDomain("com.example.bad").all() == asked) << c.what;
    if (!c.copied) {
      EXPECT_NE(trail.all().find(c.why), std::string::npos) << c.what << "\n" << trail.all();
    }
  }
}

// Covers both delivery paths: a trouble met before anyone listens is held and handed over on
// registration, and the next write must not tell it again.
TEST_F(JsonFileDomainTest, TellsItsOwnerWhatBecameOfAFileItCouldNotRead) {
  const JsonFileDomain::SetAside refused = [](const fs::path&, const fs::path&) {
    errno = EROFS;
    return false;
  };
  using Kind = PreferenceTrouble::Kind;
  struct Case {
    const char* what;
    std::string contents;
    bool everyNameTaken;
    JsonFileDomain::SetAside setAside;  // none: the real one
    Kind kind;
    std::string copySuffix;  // the kept copy's, or the name it could not be given
    int error;
  };
  const Case cases[] = {
      {"damaged", "{not json", false, nullptr, Kind::keptAside, ".unreadable", 0},
      {"over 1 MiB", "{\"a\": \"" + std::string(JsonFileDomain::kMaxBytes, 'x') + "\"}", false, nullptr,
       Kind::keptAside, ".unreadable", 0},
      {"NUL run over the cap", largeWithANulRunInside("{\"a\":\""), false, nullptr, Kind::keptAside,
       ".unreadable", 0},
      {"every name taken", "{taken", true, nullptr, Kind::cannotSave, ".unreadable-1000", 0},
      {"rename refused", "{refused", false, refused, Kind::cannotSave, ".unreadable", EROFS},
  };
  ASSERT_TRUE(paths::createPrivateDirectories(prefsDir()));
  int n = 0;
  for (const Case& c : cases) {
    // Each case needs its own name because handler and last trouble stay with the file's state. A
    // reused name could call the previous round's handler, whose captured locals are gone.
    const std::string name = "com.example.case" + std::to_string(++n);
    const fs::path file = prefsDir() / (name + ".json");
    ASSERT_TRUE(paths::atomicWrite(file, c.contents));
    for (int i = 1; c.everyNameTaken && i <= 1000; ++i)
      std::ofstream(prefsDir() / (name + ".json.unreadable" + (i > 1 ? "-" + std::to_string(i) : "")))
          << "taken";
    JsonFileDomain::setSetAsideForTests(c.setAside);
    // A start's first write comes before the owner listens, through an instance of its own.
    JsonFileDomain(name).set("first", true);
    JsonFileDomain owner(name);
    std::vector<PreferenceTrouble> told;
    // The held trouble is delivered during this call, so the vector must exist already.
    owner.onTrouble([&](const PreferenceTrouble& t) {
      // Takes the domain's lock, which is not recursive; a handler run under that lock would hang
      // here.
      owner.all();  // no lock of the domain is held
      told.push_back(t);
    });
    // Nothing new to tell: the file is replaced now, or refused the same way.
    owner.set("second", true);
    // The copy is the last name tried. With every name taken that is "-1000" and error 0; a
    // refused rename stops at the first name and carries its errno.
    const PreferenceTrouble expected{c.kind, file.string(), file.string() + c.copySuffix, c.error};
    // Still one after the second set: either the file is good by then, or the same trouble comes
    // up again and is dropped as a repeat.
    ASSERT_EQ(told.size(), 1u) << c.what;
    EXPECT_TRUE(told[0] == expected) << c.what << ": " << told[0].copy << ", errno " << told[0].error;
  }
}

// A bad name yields no state at all, so reads come back empty and writes fail before any path is
// used. Unchecked, "../escape" would land one folder up, which the last check looks for.
TEST_F(JsonFileDomainTest, RejectsNamesThatAreNotPlainFileNames) {
  for (const char* name : {"", ".", "..", "../escape", "a/b"}) {
    JsonFileDomain domain(name);
    EXPECT_FALSE(domain.set("k", 1)) << name;
    EXPECT_EQ(domain.all(), Json::object());
  }
  EXPECT_FALSE(fs::exists(home_ / "Library/escape.json"));
}

TEST_F(JsonFileDomainTest, WriteFailureIsReportedAndTouchesNothing) {
  // A file where the preferences folder should be: nothing can be written, nothing is lost.
  ASSERT_TRUE(paths::createPrivateDirectories(home_ / "Library"));
  // Creates a regular file at the folder's own path, so making the folder fails.
  ASSERT_TRUE(paths::atomicWrite(prefsDir(), "in the way"));
  JsonFileDomain domain("com.example.blocked");
  EXPECT_FALSE(domain.set("new", 2));
  EXPECT_FALSE(domain.replaceAll(Json{{"a", 1}}));
  // Unlike a write refused over a damaged file, an ordinary failed write does not keep what was
  // asked in memory.
  EXPECT_EQ(domain.all(), Json::object());
  EXPECT_EQ(paths::readFile(prefsDir()), "in the way");
}

// Setting a key reads the whole object, changes it and writes it back, all under one lock shared
// by path. If the threads' own instances locked separately, one would overwrite another's keys and
// fewer than 4 x 10 = 40 would remain.
TEST_F(JsonFileDomainTest, ConcurrentWritersLoseNothing) {
  JsonFileDomain domain("com.example.many");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value, because the loop changes it while the thread runs.
    threads.emplace_back([t] {
      JsonFileDomain mine("com.example.many");
      for (int i = 0; i < 10; ++i) mine.set("k" + std::to_string(t) + "-" + std::to_string(i), i);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(domain.all().size(), 40u);
}

TEST(PreferenceCoercions, TypedReadsFollowTheMacRules) {
  FakePreferenceDomain d(Json{{"t", true},
                              {"f", false},
                              {"zero", 0},
                              {"two", 2},
                              {"big", 18446744073709551615ull},
                              {"half", 0.5},
                              {"huge", 1e300},
                              {"YES", "YES"},
                              {"yes", " yes "},
                              {"True", "True"},
                              {"no", "NO"},
                              {"n7", "7"},
                              {"n0", "0"},
                              {"word", "maybe"},
                              {"pi", "3.25"},
                              {"list", {"a", "b"}},
                              {"mixed", {"a", 1}},
                              {"obj", {{"k", 1}}},
                              {"null", nullptr}});
  // The columns are the expected boolean, integer and number, with nullopt for absent. "big" is
  // 2^64 - 1: it saturates as an integer and becomes 2^64 as a double. "half" is true yet
  // truncates to 0. "pi" is false as a boolean, since only whole-number text counts there, but
  // gives 3 and 3.25.
  struct Case {
    const char* key;
    std::optional<bool> b;
    std::optional<std::int64_t> i;
    std::optional<double> n;
    bool isString;
  } cases[] = {
      {"t", true, 1, 1.0, false},
      {"f", false, 0, 0.0, false},
      {"zero", false, 0, 0.0, false},
      {"two", true, 2, 2.0, false},
      {"big", true, INT64_MAX, 18446744073709551615.0, false},
      {"half", true, 0, 0.5, false},
      {"huge", true, INT64_MAX, 1e300, false},
      {"YES", true, std::nullopt, std::nullopt, true},
      {"yes", true, std::nullopt, std::nullopt, true},
      {"True", true, std::nullopt, std::nullopt, true},
      {"no", false, std::nullopt, std::nullopt, true},
      {"n7", true, 7, 7.0, true},
      {"n0", false, 0, 0.0, true},
      {"word", false, std::nullopt, std::nullopt, true},
      {"pi", false, 3, 3.25, true},
      {"list", std::nullopt, std::nullopt, std::nullopt, false},
      {"obj", std::nullopt, std::nullopt, std::nullopt, false},
      {"null", std::nullopt, std::nullopt, std::nullopt, false},
      {"absent", std::nullopt, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(d.boolean(c.key), c.b) << c.key;
    EXPECT_EQ(d.integer(c.key), c.i) << c.key;
    EXPECT_EQ(d.number(c.key), c.n) << c.key;
    // Text is the one read without coercion: numbers and booleans are absent, not turned into
    // strings.
    EXPECT_EQ(d.string(c.key).has_value(), c.isString) << c.key;
  }
  EXPECT_TRUE(d.boolOr("absent", true));
  // A stored false wins over the fallback, which is for absent values alone.
  EXPECT_FALSE(d.boolOr("f", true));
  EXPECT_EQ(d.stringList("list"), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(d.stringList("mixed"));
  EXPECT_FALSE(d.stringList("YES"));
}

TEST(PreferenceCoercions, DataRoundTripsAndOtherValuesAreNotData) {
  FakePreferenceDomain d;
  Bytes bytes{0, 1, 2, 0xff};
  ASSERT_TRUE(d.setData("blob", bytes));
  EXPECT_EQ(d.data("blob"), bytes);
  // The base64 of the same four bytes, but as bare text: without the "$data" wrapper it is not
  // data.
  d.set("text", "AAEC/w==");
  EXPECT_FALSE(d.data("text"));
  // The wrapper is right and the base64 is not, so decoding fails and the value reads as absent.
  d.set("bad", Json{{"$data", "***"}});
  EXPECT_FALSE(d.data("bad"));
}

using PreferencesTest = TempHome;

// Every outside call to standard() runs the guard, while the call made inside the guard skips it;
// without that the guard would recurse without end.
TEST_F(PreferencesTest, StandardRunsTheGuardEveryTimeWithoutReentering) {
  int calls = 0;
  Preferences::setGuard([&] {
    ++calls;
    // The guard may read the standard domain itself.
    Preferences::standard().set("fromGuard", calls);
  });
  Preferences::standard().set("a", 1);
  Preferences::standard();
  EXPECT_EQ(calls, 2);
  // This access runs the guard a third time before the read, so the stored value is 3 although two
  // calls were counted just above.
  EXPECT_EQ(Preferences::standard().integer("fromGuard"), 3);
  EXPECT_TRUE(fs::exists(prefsDir() / "com.tarvoai.mac.json"));
}

// With the fakes installed, both the application's domain and a named one stay off the disk.
TEST_F(PreferencesTest, FactoryHandsOutFakesAndResetRestoresFiles) {
  FakePreferences fakes;
  fakes.install();
  Preferences::standard().set("k", "v");
  Preferences::domain("com.former.app")->set("old", true);
  EXPECT_EQ(fakes.standard()->snapshot(), (Json{{"k", "v"}}));
  // Looking the name up again finds the same fake, with the write made through Preferences::domain
  // recorded in it.
  EXPECT_EQ(fakes.domain("com.former.app")->writes().size(), 1u);
  EXPECT_FALSE(fs::exists(prefsDir()));
  Preferences::resetForTests();
  // The reset dropped the fake along with the factory, so a file domain is built now and finds no
  // file.
  EXPECT_FALSE(Preferences::standard().value("k"));
  EXPECT_FALSE(Preferences::domain("com.former.app")->value("old"));
}

// A failing write is still recorded but changes nothing: the snapshot keeps "b" while the list
// also shows the refused set and removal. Writes to the whole domain are recorded with an empty
// key.
TEST(FakePreferenceDomain, RecordsWritesAndCanFail) {
  FakePreferenceDomain d;
  d.set("a", 1);
  d.remove("a");
  d.replaceAll(Json{{"b", 2}});
  d.setFailWrites(true);
  EXPECT_FALSE(d.set("c", 3));
  EXPECT_FALSE(d.removeDomain());
  EXPECT_EQ(d.snapshot(), (Json{{"b", 2}}));
  using K = FakePreferenceDomain::Write::Kind;
  std::vector<FakePreferenceDomain::Write> expected{{K::set, "a", 1},
                                                    {K::remove, "a", nullptr},
                                                    {K::replaceAll, "", Json{{"b", 2}}},
                                                    {K::set, "c", 3},
                                                    {K::removeDomain, "", nullptr}};
  EXPECT_EQ(d.writes(), expected);
}

}  // namespace
}  // namespace tarvo
