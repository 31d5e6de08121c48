/*
 * Checks how timing rows are written as CSV, split into fields, read back from a whole log and
 * appended to the file on disk. Splitting works on grapheme clusters, so many cases put characters
 * that join their neighbours next to quotes and commas, and a plain reference splitter checks the
 * results. The reading tests cover row selection, order, labels and the p90. The file tests point
 * HOME at a temporary folder and test locking with a second descriptor, a thread and forked
 * processes.
 */
#include "core/TimingRow.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "history/UsageStats.h"
#include "support/Paths.h"
#include "support/Text.h"

namespace tarvo {
namespace {

using Fields = std::vector<std::string>;

// 2027-01-15T08:00:00Z
const Date kTs = Date{} + std::chrono::seconds(1'800'000'000);

// The fixed values differ from one another, so a column written in the wrong place shows up in the
// expected text.
TimingRow makeRow(std::string app, std::string status) {
  TimingRow row;
  row.ts = kTs;
  row.app = std::move(app);
  row.path = CapturePath::chrome;
  row.captureMs = 120;
  row.frameMs = 830;
  row.totalMs = 975;
  row.textChars = 4096;
  row.selectionOnly = true;
  row.layer = 2;
  row.status = std::move(status);
  return row;
}

// Joins the parts as they are, without quoting and without a line feed. A caller that wants a
// comma inside a field passes the quotes itself, as in "\"Second, Inc\"".
std::string line(std::string_view ts, std::string_view app, std::string_view path, std::string_view totalMs,
                 std::string_view status) {
  return std::string(ts) + "," + std::string(app) + "," + std::string(path) + ",1,2," + std::string(totalMs) +
         ",3,false,0," + std::string(status);
}

TEST(TimingRowCsvTest, LineQuotesCommaAndQuoteAndWritesLineFeedsAsSpaces) {
  struct Case {
    std::string value;
    std::string written;
  };
  // A value ending in CR is quoted because the CR would otherwise join the row's line feed into
  // one CR LF cluster, and the row would not end there. A CR in the middle needs no quotes. A byte
  // that is not valid UTF-8 becomes U+FFFD, the bytes ef bf bd.
  const std::vector<Case> cases = {
      {"Safari", "Safari"},
      {"Foo, Inc.", "\"Foo, Inc.\""},
      {"Say \"hi\"", "\"Say \"\"hi\"\"\""},
      {"two\nlines", "two lines"},
      {"cr\ronly", "cr\ronly"},
      {"ends in cr\r", "\"ends in cr\r\""},
      {"bad \xff byte", "bad \xef\xbf\xbd byte"},
      {"tab\there", "tab\there"},
      {"", ""},
      {"Café ☕", "Café ☕"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TimingRow::csvLine(makeRow(c.value, "ok")),
              "2027-01-15T08:00:00Z," + c.written + ",chrome,120,830,975,4096,true,2,ok");
    // The status is the last field, so here the value meets the end of the line instead of a
    // comma.
    EXPECT_EQ(TimingRow::csvLine(makeRow("App", c.value)),
              "2027-01-15T08:00:00Z,App,chrome,120,830,975,4096,true,2," + c.written);
  }
}

TEST(TimingRowCsvTest, LineWritesEmptyPathNegativeNumbersAndFalse) {
  TimingRow row = makeRow("App", "busy");
  row.path.reset();
  row.captureMs = -5;
  // The smallest 64-bit value has no positive counterpart, so code that negates it before printing
  // would fail here.
  row.totalMs = std::numeric_limits<std::int64_t>::min();
  row.selectionOnly = false;
  row.layer = 0;
  EXPECT_EQ(TimingRow::csvLine(row),
            "2027-01-15T08:00:00Z,App,,-5,830,-9223372036854775808,4096,false,0,busy");
  for (auto [path, raw] :
       {std::pair{CapturePath::ax, "ax"}, std::pair{CapturePath::screenshot, "screenshot"}}) {
    row.path = path;
    EXPECT_EQ(TimingRow::csvFields(TimingRow::csvLine(row))[2], raw);
  }
}

TEST(TimingRowCsvTest, FieldsSplitting) {
  struct Case {
    std::string line;
    Fields fields;
  };
  // An empty line still has one empty field, and a trailing comma adds one. A quote that is not
  // closed takes in the rest of the line, commas included. Inside quotes, two quotes stand for
  // one.
  const std::vector<Case> cases = {
      {"a,b,c", {"a", "b", "c"}},
      {"\"a,b\",c", {"a,b", "c"}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      {"a,", {"a", ""}},
      {"", {""}},
      {",", {"", ""}},
      {"\"open, never closed", {"open, never closed"}},
      {"\"ends with quote\"", {"ends with quote"}},
      {"\"\"", {""}},
      {"a\"b\"c,d", {"abc", "d"}},  // quotes may open mid-field
      {"\"x\"y,z", {"xy", "z"}},    // a closing quote hands the next character back
      {"\"x\",\"y\"", {"x", "y"}},
      {"\"a\"\"\"", {"a\""}},
      {"cr\r,lf", {"cr\r", "lf"}},
      {"Café,☕,\"日本, 語\"", {"Café", "☕", "日本, 語"}},
      // A quote or comma joined by a combining mark is not a quote or comma any more.
      {"a,\"\u0301b,c", {"a", "\"\u0301b", "c"}},
      {"a,\u0301b,c", {"a,\u0301b", "c"}},
      {"\"q\"\u0301,x\"", {"q\"\u0301,x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TimingRow::csvFields(c.line), c.fields);
  }
}

// The splitting rule written plainly over grapheme clusters, to check the fast paths against.
Fields referenceFields(std::string_view line) {
  // The clusters are views into `line`, which must stay alive while they are used.
  std::vector<std::string_view> clusters = text::graphemes(line);
  // Starting with one field makes an empty line give one empty field, and each comma then opens
  // the next.
  Fields fields(1);
  bool inQuotes = false;
  for (std::size_t k = 0; k < clusters.size(); ++k) {
    std::string_view c = clusters[k];
    if (!inQuotes) {
      if (c == "\"") {
        inQuotes = true;
      } else if (c == ",") {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    } else if (c != "\"") {
      fields.back() += c;
    } else if (k + 1 < clusters.size() && clusters[k + 1] == "\"") {
      // A doubled quote inside quotes adds one quote, and the extra step skips its second half,
      // which would otherwise be taken as the closing quote.
      fields.back() += '"';
      ++k;
    } else if (k + 1 < clusters.size()) {
      // The next cluster is then handled as unquoted text: in "x"y,z the quote after x closes, y
      // joins the same field and the fields are xy and z. A quote that is the last cluster needs
      // no branch, as the line ends there.
      inQuotes = false;
    }
  }
  return fields;
}

TEST(TimingRowCsvTest, FieldsAgreeWithGraphemeSplitting) {
  // Pieces that join or break clusters around quotes and commas: combining marks, a prepended mark,
  // ZWJ, an emoji modifier, a halfwidth voiced mark, CJK and Hangul, CR and LF.
  const std::vector<std::string> pieces = {"a",  ",",      "\"",   "\u0301", "\u0600", "日",
                                           "\r", "\u200d", "🏻", "ﾞ",      "é",      "\n",
                                           "한", "\u0903", "☕",    "\u302a", "\xff"};
  // Three nested loops over 17 pieces give 17 * 17 * 17 = 4913 short lines, so each piece is seen
  // with each possible pair of neighbours.
  std::vector<std::string> lines;
  for (const auto& a : pieces) {
    for (const auto& b : pieces) {
      for (const auto& c : pieces) lines.push_back(a + b + c);
    }
  }
  std::uint32_t seed = 12345;
  // The fixed seed gives the same lines on each run, so a failure can be repeated. The shift drops
  // the low bits, which repeat after few steps in a generator of this kind. Unsigned overflow
  // simply wraps.
  auto nextRandom = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int i = 0; i < 3000; ++i) {
    std::string line;
    // Eight pieces leave room for quotes to open, close and open again, which three pieces cannot
    // show.
    for (int k = 0; k < 8; ++k) line += pieces[nextRandom() % pieces.size()];
    lines.push_back(line);
  }
  for (const auto& line : lines) {
    // PrintToString escapes the control characters and broken bytes that would be hard to tell
    // apart in the output.
    ASSERT_EQ(TimingRow::csvFields(line), referenceFields(line)) << testing::PrintToString(line);
  }
}

TEST(TimingRowCsvTest, LineAndFieldsRoundTrip) {
  for (std::string value : {"plain", "a,b", "\"", "\"\"", ",\",\n", "x\ny", "Café, \"☕\"", ""}) {
    SCOPED_TRACE(value);
    TimingRow row = makeRow(value, "error:" + value);
    Fields fields = TimingRow::csvFields(TimingRow::csvLine(row));
    // Stops before the indexing below could go past the end of a row with too few fields.
    ASSERT_EQ(fields.size(), 10u);
    std::replace(value.begin(), value.end(), '\n', ' ');  // a line feed would end the row
    EXPECT_EQ(fields[1], value);
    EXPECT_EQ(fields[9], "error:" + value);
  }
}

// The file's text holding the rows, one line each.
std::string fileWith(const std::vector<TimingRow>& rows) {
  std::string text = std::string(TimingRow::kHeader) + "\n";
  for (const auto& row : rows) text += TimingRow::csvLine(row) + "\n";
  return text;
}

TEST(TimingRowCsvTest, NamesThatWouldFuseWithTheirQuotesOrCommasReadBack) {
  // A character that joins its neighbour's cluster (a combining mark after a comma or quote, a
  // prepended mark before one) gets an invisible word joiner between; line feeds become spaces.
  const std::string wj = "\u2060";
  const struct {
    std::string value;
    std::string readBack;
  } cases[] = {
      {"\u0301abc", wj + "\u0301abc"},
      {"\u0301a,b", wj + "\u0301a,b"},
      {"ab\u0600", "ab\u0600" + wj},
      {"a,b\u0600", "a,b\u0600" + wj},
      {"\u0600", "\u0600" + wj},
      {"say \"\u0903\"", "say \"" + wj + "\u0903\""},
      {"\u0600\"\u200d", "\u0600" + wj + "\"" + wj + "\u200d"},
      {"🏻 on its own", wj + "🏻 on its own"},
      {"two\nlines", "two lines"},
      {"\n\u0301", " \u0301"},
      {"Café, \"☕\", 日本", "Café, \"☕\", 日本"},
      {"ends in cr\r", "ends in cr\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.value));
    // The first row holds the value between two commas and the second holds it between a comma and
    // the line feed, so both kinds of neighbour are tested.
    const std::string text = fileWith({makeRow(c.value, "ok"), makeRow("App", c.value)});
    const auto rows = TimingRow::parseRows(text);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], c.readBack);
    EXPECT_EQ(rows[1][9], c.readBack);
    const auto home = TimingRow::homeRows(text, TimingRow::kNoLimit);
    ASSERT_EQ(home.size(), 2u);
    // homeRows gives the newest row first, so index 1 is the first row of the text.
    EXPECT_EQ(home[1].app, c.readBack);
    EXPECT_EQ(home[0].status, c.readBack);
    const auto usage = UsageStats::compute(text, kTs, "UTC");
    // The second row has the value as its status, which does not count as a capture, so the first
    // row's app is the one in topApps.
    EXPECT_EQ(usage.captures, 1);
    EXPECT_EQ(usage.topApps, std::vector<std::string>{c.readBack});
  }
}

TEST(TimingRowCsvTest, RandomNamesFromANastyAlphabetReadBack) {
  const std::vector<std::string> pieces = {"a",      "日",           ",",      "\"",     "\n",   "\r",
                                           "\u0301", "\u0903",       "\u200d", "\u0600", "🏻", "☕",
                                           "👍",      "\xef\xbe\x9e", " ",      "🇩"};
  std::uint32_t seed = 20261216;
  auto nextRandom = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  auto withoutWordJoiners = [](std::string s) {
    // U+2060 takes three bytes in UTF-8. None of the pieces contains it, so removing it undoes
    // just what the writer added.
    for (std::size_t at; (at = s.find("\u2060")) != std::string::npos;) s.erase(at, 3);
    return s;
  };
  std::vector<std::string> names;
  std::vector<TimingRow> rows;
  for (int i = 0; i < 400; ++i) {
    std::string name;
    // The count is drawn once, in the loop's initialiser, and gives names of one to eight pieces.
    for (std::uint32_t k = 0, n = 1 + nextRandom() % 8; k < n; ++k)
      name += pieces[nextRandom() % pieces.size()];
    names.push_back(name);
    rows.push_back(makeRow(name, "ok"));
    // Name i is the app of row 2 * i and the status of row 2 * i + 1; the checks below rely on
    // this pairing.
    rows.push_back(makeRow("App", name));
  }
  const std::string text = fileWith(rows);
  const auto read = TimingRow::parseRows(text);
  ASSERT_EQ(read.size(), rows.size());
  EXPECT_EQ(TimingRow::homeRows(text, TimingRow::kNoLimit).size(), rows.size());
  // The random statuses cannot spell "ok", as the alphabet's one Latin letter is "a", so one row
  // per name counts.
  EXPECT_EQ(UsageStats::compute(text, kTs, "UTC").captures, static_cast<std::int64_t>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string expected = names[i];
    std::replace(expected.begin(), expected.end(), '\n', ' ');
    EXPECT_EQ(withoutWordJoiners(read[2 * i][1]), expected) << testing::PrintToString(names[i]);
    EXPECT_EQ(withoutWordJoiners(read[2 * i + 1][9]), expected) << testing::PrintToString(names[i]);
    // A log with a single row makes this name the one app that can be listed. It must match what
    // parseRows read, joiners included.
    const auto usage = UsageStats::compute(fileWith({rows[2 * i]}), kTs, "UTC");
    EXPECT_EQ(usage.topApps, std::vector<std::string>{read[2 * i][1]}) << testing::PrintToString(names[i]);
  }
}

TEST(TimingRowCsvTest, TimestampsRoundTrip) {
  EXPECT_EQ(TimingRow::formatTimestamp(kTs), "2027-01-15T08:00:00Z");
  EXPECT_EQ(TimingRow::parseTimestamp("2027-01-15T08:00:00Z"), kTs);
  EXPECT_EQ(TimingRow::parseTimestamp("2027-01-15T08:00:00.5Z"), std::nullopt);
  EXPECT_EQ(TimingRow::parseTimestamp("garbage"), std::nullopt);
  // The fraction is cut off, not rounded: 999 ms past the second still prints that second.
  Date withFraction = kTs + std::chrono::milliseconds(999);
  EXPECT_EQ(TimingRow::formatTimestamp(withFraction), "2027-01-15T08:00:00Z");
}

TEST(TimingRowReadTest, ParseRowsKeepsTenFieldDataLines) {
  const std::string header(TimingRow::kHeader);
  const std::string good = line("2027-01-15T08:00:00Z", "A", "ax", "10", "ok");
  const std::string nine = "t,a,p,1,2,3,4,false,ok";
  const std::string eleven = good + ",extra";
  struct Case {
    std::string name;
    std::string text;
    std::size_t rows;
  };
  // Lines end at line feeds even inside quotes. The row split by a quoted line feed becomes `t,"a`
  // with two fields and a rest whose quote opens after b and runs to the end, giving one field, so
  // neither is a row. With CR LF ends no line feed stands alone, so the whole text is one line and
  // is skipped as the header.
  const std::vector<Case> cases = {
      {"header only", header + "\n", 0},
      {"empty", "", 0},
      {"one row", header + "\n" + good + "\n", 1},
      {"no trailing line feed", header + "\n" + good, 1},
      {"nine and eleven fields skipped", header + "\n" + nine + "\n" + good + "\n" + eleven + "\n", 1},
      {"blank lines dropped", "\n\n" + header + "\n\n" + good + "\n\n", 1},
      {"first line skipped whatever it holds", good + "\n" + good + "\n", 1},
      {"tail starting mid-line", "ok\n" + good + "\n" + good + "\n", 2},
      {"CR LF line ends give no rows", header + "\r\n" + good + "\r\n" + good + "\r\n", 0},
      {"row split by a quoted line feed",
       header + "\n" + line("t", "\"a\nb\"", "ax", "1", "ok") + "\n" + good, 1},
      {"half-written last line", header + "\n" + good + "\n2027-01-15T08:00:01Z,A,ax,1", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = TimingRow::parseRows(c.text);
    EXPECT_EQ(rows.size(), c.rows);
    for (const auto& r : rows) EXPECT_EQ(r.size(), 10u);
  }
}

// If the CR were written without quotes, it would fuse with the line feed and the two rows would
// be read as one line.
TEST(TimingRowReadTest, StatusEndingInCarriageReturnKeepsTheNextRow) {
  std::string text = std::string(TimingRow::kHeader) + "\n" + TimingRow::csvLine(makeRow("A", "ok\r")) +
                     "\n" + TimingRow::csvLine(makeRow("B", "busy")) + "\n";
  auto rows = TimingRow::homeRows(text, TimingRow::kNoLimit);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].app, "B");
  EXPECT_EQ(rows[1].status, "ok\r");
}

TEST(TimingRowReadTest, HomeRowsNewestFirstWithLabels) {
  std::string text = std::string(TimingRow::kHeader) + "\n" +
                     line("2027-01-15T08:00:00Z", "First", "ax", "100", "ok") + "\n" +
                     line("2027-01-15T08:00:01Z", "\"Second, Inc\"", "chrome", "1.5", "fallback") + "\n" +
                     line("2027-01-15T08:00:02Z", "Third", "CHROME", "", "error:x") + "\n" +
                     line("not-a-date", "Fourth", "screenshot", "+7", "paste") + "\n" +
                     line("x", "Fifth", "", "-3", "busy") + "\n";
  // The timestamp is passed on as text, even when it is no date. A path that is not one of the
  // known lower-case names gets an empty label, so "CHROME" has none. A total that is no whole
  // number becomes 0, while "+7" reads as 7.
  const std::vector<HomeTimingRow> all = {
      {"x", "Fifth", "", -3, "busy"},
      {"not-a-date", "Fourth", "Screenshot", 7, "paste"},
      {"2027-01-15T08:00:02Z", "Third", "", 0, "error:x"},
      {"2027-01-15T08:00:01Z", "Second, Inc", "Chrome", 0, "fallback"},
      {"2027-01-15T08:00:00Z", "First", "Text", 100, "ok"},
  };
  EXPECT_EQ(TimingRow::homeRows(text, TimingRow::kNoLimit), all);
  EXPECT_EQ(TimingRow::homeRows(text, 10), all);
  EXPECT_EQ(TimingRow::homeRows(text, 2), (std::vector<HomeTimingRow>(all.begin(), all.begin() + 2)));
  // A limit of zero or below gives no rows; kNoLimit is what asks for all of them.
  EXPECT_TRUE(TimingRow::homeRows(text, 0).empty());
  EXPECT_TRUE(TimingRow::homeRows(text, -1).empty());
  EXPECT_TRUE(TimingRow::homeRows(std::string(TimingRow::kHeader), TimingRow::kNoLimit).empty());
}

// The first total belongs to the oldest row and the last to the newest, which matters once the
// limit is smaller than the list.
std::string rowsWithTotals(const std::vector<std::string>& totals) {
  std::string text = std::string(TimingRow::kHeader) + "\n";
  for (const auto& t : totals) text += line("2027-01-15T08:00:00Z", "A", "ax", t, "ok") + "\n";
  return text;
}

TEST(TimingRowReadTest, P90OfTheNewestRows) {
  std::vector<std::string> tens;
  for (int i = 10; i >= 1; --i) tens.push_back(std::to_string(i * 10));  // unsorted on purpose
  // Sorted, the ten totals are 10 to 100, and the answer is the one at index 8, which is 90.
  // Reading in file order would give 20 there.
  EXPECT_EQ(TimingRow::p90TotalMs(rowsWithTotals(tens), 30), 90);
  EXPECT_EQ(TimingRow::p90TotalMs(rowsWithTotals({"42"}), 30), 42);
  // The last value is one more than the largest signed 64-bit number, so it cannot be read either.
  // With no usable total left there is no p90.
  EXPECT_EQ(TimingRow::p90TotalMs(rowsWithTotals({"x", "", "1.5", "9223372036854775808"}), 30), std::nullopt);
  EXPECT_EQ(TimingRow::p90TotalMs(rowsWithTotals({"5", "x", "7"}), 30), 5);  // m = 2: index 0
  EXPECT_EQ(TimingRow::p90TotalMs(std::string(TimingRow::kHeader), 30), std::nullopt);
  EXPECT_EQ(TimingRow::p90TotalMs(rowsWithTotals({"5"}), 0), std::nullopt);

  // 50 rows: 20 old huge values, then 1..30. Only the newest 30 count: index 26 of 1..30 is 27.
  std::vector<std::string> fifty(20, "100000");
  for (int i = 1; i <= 30; ++i) fifty.push_back(std::to_string(i));
  EXPECT_EQ(TimingRow::p90TotalMs(rowsWithTotals(fifty), 30), 27);
}

// Gives a test a home folder of its own, so appending does not touch the real log. HOME and the
// umask belong to the whole process, so both are saved and put back.
class TimingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs at the same time apart; a folder left by an
    // earlier run with the same id is removed first.
    home_ = std::filesystem::temp_directory_path() /
            ("timings-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    if (const char* old = std::getenv("HOME")) oldHome_ = old;
    ::setenv("HOME", home_.c_str(), 1);
    // The test for file modes expects 0644, which a stricter umask inherited from the shell would
    // change.
    oldMask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(oldMask_);
    ::setenv("HOME", oldHome_.c_str(), 1);
    std::filesystem::remove_all(home_);
  }
  // A missing file reads as a marker text, so it cannot be mistaken for an empty one.
  std::string contents() { return paths::readFile(TimingRow::timingsFile()).value_or("<missing>"); }

  std::filesystem::path home_;
  std::string oldHome_;
  mode_t oldMask_ = 0;
};

TEST_F(TimingFileTest, FirstAppendCreatesFolderAndHeader) {
  const std::string header = std::string(TimingRow::kHeader) + "\n";
  TimingRow::appendToTimingsFile(makeRow("A", "ok"));
  EXPECT_EQ(TimingRow::timingsFile(), home_ / "Library/Logs/Tarvo/timings.csv");
  EXPECT_EQ(contents(), header + TimingRow::csvLine(makeRow("A", "ok")) + "\n");
  TimingRow::appendToTimingsFile(makeRow("B, \"b\"", "busy"));
  EXPECT_EQ(contents(), header + TimingRow::csvLine(makeRow("A", "ok")) + "\n" +
                            TimingRow::csvLine(makeRow("B, \"b\"", "busy")) + "\n");

  struct stat st {};
  ASSERT_EQ(::stat((home_ / "Library/Logs/Tarvo").c_str(), &st), 0);
  // The folder is open to its owner alone, while the file inside keeps the usual 0644.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(TimingRow::timingsFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(TimingFileTest, HeaderOnlyIntoAnEmptyFile) {
  std::filesystem::create_directories(TimingRow::timingsFolder());
  { std::ofstream(TimingRow::timingsFile()); }
  // The file exists but is empty, so the header must depend on the size and not on whether the
  // file had to be created.
  TimingRow::appendToTimingsFile(makeRow("A", "ok"));
  EXPECT_EQ(contents(),
            std::string(TimingRow::kHeader) + "\n" + TimingRow::csvLine(makeRow("A", "ok")) + "\n");

  { std::ofstream(TimingRow::timingsFile(), std::ios::trunc) << "something\n"; }
  TimingRow::appendToTimingsFile(makeRow("A", "ok"));
  // Text that is already there is left as it is, and no header is added even though the first line
  // is not one.
  EXPECT_EQ(contents(), "something\n" + TimingRow::csvLine(makeRow("A", "ok")) + "\n");
}

TEST_F(TimingFileTest, FailuresLeaveNothingBehind) {
  // The folder's place is taken by a file: no row, no crash, the file untouched.
  std::filesystem::create_directories(home_ / "Library/Logs");
  { std::ofstream(home_ / "Library/Logs/Tarvo") << "not a folder"; }
  // The folder cannot be created where a file stands, and the append must return without throwing.
  TimingRow::appendToTimingsFile(makeRow("A", "ok"));
  EXPECT_EQ(paths::readFile(home_ / "Library/Logs/Tarvo"), "not a folder");
}

TEST_F(TimingFileTest, AppendWaitsForTheLockBeforeLookingAtTheFile) {
  std::filesystem::create_directories(TimingRow::timingsFolder());
  int fd = ::open(TimingRow::timingsFile().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(fd, 0);
  // flock locks belong to the open file description, so the descriptor opened by the appender has
  // to wait even though it is in the same process.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  std::thread appender([] { TimingRow::appendToTimingsFile(makeRow("Late", "ok")); });
  // Gives the appender time to reach the lock while the file is still empty. Had it checked the
  // size before waiting, it would write a second header after the first writer's row.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Another writer, mid-append, writes the header and its row while holding the lock.
  const std::string first =
      std::string(TimingRow::kHeader) + "\n" + TimingRow::csvLine(makeRow("First", "ok")) + "\n";
  ASSERT_EQ(::write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  ::close(fd);
  appender.join();
  EXPECT_EQ(contents(), first + TimingRow::csvLine(makeRow("Late", "ok")) + "\n");
}

TEST_F(TimingFileTest, AWriterThatNeverLetsGoCostsOnlyTheRow) {
  std::filesystem::create_directories(TimingRow::timingsFolder());
  int fd = ::open(TimingRow::timingsFile().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // The lock is held by this same thread, so an append that waited without limit would hang the
  // test.
  TimingRow::appendToTimingsFile(makeRow("Dropped", "ok"));  // returns once its bounded wait is over
  // The dropped row must not leave a header behind either; the file exists because the open above
  // created it.
  EXPECT_EQ(contents(), "");
  ::close(fd);
  TimingRow::appendToTimingsFile(makeRow("Kept", "ok"));
  EXPECT_EQ(contents(),
            std::string(TimingRow::kHeader) + "\n" + TimingRow::csvLine(makeRow("Kept", "ok")) + "\n");
}

TEST_F(TimingFileTest, ConcurrentProcessesLeaveCompleteLinesAndOneHeader) {
  constexpr int kProcesses = 6;
  constexpr int kRowsEach = 300;
  // The comma and quotes make the status a quoted field, so mixed-up writes would show as a wrong
  // field count or status.
  const std::string status = "ok;source=mcp:Claude, \"desktop\";tool=tarvo_capture";
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);  // children start together once the parent closes the write end
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // A child closes its copy of the write end, because the read below returns 0 only when no
    // process holds that end open. It leaves through _exit, so it does not run on into the rest of
    // the test or the parent's exit handlers.
    if (pid == 0) {
      ::close(gate[1]);
      char byte;
      // No byte is ever sent: the read ends with 0 at end of file. A signal may interrupt it
      // first, and then it is tried again.
      while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
      }
      for (int i = 0; i < kRowsEach; ++i) {
        TimingRow row = makeRow("proc-" + std::to_string(p) + ", row " + std::to_string(i), status);
        // The total serves as a sequence number, which the parent uses to check the order.
        row.totalMs = i;
        TimingRow::appendToTimingsFile(row);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (pid_t pid : children) {
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    // A child that crashed is reported here, before its missing rows confuse the counts below.
    ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  }

  std::string text = contents();
  ASSERT_FALSE(text.empty());
  // A final line feed shows that the last row was written to its end.
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Text after the last line feed would not be collected, which the check above has already ruled
  // out.
  for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
    lines.push_back(text.substr(start, at - start));
  }
  // Six processes with 300 rows and one header make 1801 lines, so a lost row or a second header
  // changes the count.
  ASSERT_EQ(lines.size(), 1u + kProcesses * kRowsEach);
  EXPECT_EQ(lines[0], TimingRow::kHeader);
  std::map<std::string, int> perProcess;
  std::map<std::string, std::int64_t> lastTotal;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    Fields f = TimingRow::csvFields(lines[i]);
    ASSERT_EQ(f.size(), 10u) << lines[i];
    ASSERT_EQ(f[9], status);
    // The app reads "proc-3, row 17", and the part before the comma names the process.
    std::string proc = f[1].substr(0, f[1].find(','));
    std::int64_t total = std::stoll(f[5]);
    // The count is tested before it goes up, so a process's first row, which has none to follow,
    // skips the order check.
    if (perProcess[proc]++ > 0) {
      EXPECT_EQ(total, lastTotal[proc] + 1);  // each process's rows stay in order
    }
    lastTotal[proc] = total;
  }
  EXPECT_EQ(perProcess.size(), static_cast<std::size_t>(kProcesses));
  for (const auto& [proc, count] : perProcess) EXPECT_EQ(count, kRowsEach) << proc;
  // The log's reader must also find all 1800 rows, not just the plain split at line feeds used
  // above.
  EXPECT_EQ(TimingRow::homeRows(text, TimingRow::kNoLimit).size(),
            static_cast<std::size_t>(kProcesses * kRowsEach));
}

}  // namespace
}  // namespace tarvo
