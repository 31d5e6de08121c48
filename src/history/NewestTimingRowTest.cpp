/*
 * Writes timings logs to a temporary folder and checks that reading them from the end gives what
 * TimingRow's functions give for the whole text. The first test runs a table of awkward logs
 * through many piece sizes, with homeRows and p90TotalMs on the full text as the reference. The
 * other two use a log of more than sixteen first pieces and check the cost: how many bytes were
 * read and how long the returned tail is.
 */
#include "history/NewestTimingRow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/testing/TempDir.h"

namespace tarvo {
namespace {

const std::string kHeader = std::string(TimingRow::kHeader) + "\n";

// Gives one ten-field row with its line feed. The seconds run from 10 to 59, so they keep two
// digits, and the total follows from `i` unless given: i = 9 gives 9 * 7 % 100 = 63. The number
// goes after `app`, outside its quotes, so a quoted name reads back with " 9" joined to it.
std::string line(int i, const std::string& status, const std::string& app = "App",
                 const std::string& totalMs = "") {
  return "2026-12-16T07:51:" + std::to_string(10 + i % 50) + "Z," + app + " " + std::to_string(i) +
         ",chrome,1,2," + (totalMs.empty() ? std::to_string(i * 7 % 100) : totalMs) + ",4,false,0," + status +
         "\n";
}
std::string lines(int from, int count, const std::string& status = "ok") {
  std::string text;
  for (int i = from; i < from + count; ++i) text += line(i, status);
  return text;
}
// Drops the last byte, so `text` must not be empty.
std::string withoutFeed(std::string text) {
  text.pop_back();
  return text;
}
// The p90's window.
constexpr std::int64_t kLastRows = 30;

// Matching on a prefix lets a case give its picked rows different statuses, so comparing whole
// rows also shows which of them was found.
bool picks(const HomeTimingRow& row) {
  return row.status.starts_with("pick");
}

// Whatever the pieces, the answer is the first pick of one whole read, newest first; and the tail
// holds the last rows (and their p90) a whole read finds.
TEST(NewestTimingRow, FindsWhatAWholeReadFindsFirst) {
  struct Case {
    const char* name;
    std::optional<std::string> log;  // none: no file
  };
  // Cutting at the last comma removes the status and its comma, which leaves nine fields. The line
  // is then no row, and the older "pick-whole" is the expected answer.
  const std::string cut = line(9, "pick-cut");
  const Case cases[] = {
      {"no log", std::nullopt},
      {"empty", ""},
      {"header only", kHeader},
      {"header only, no line feed", std::string(TimingRow::kHeader)},
      {"newest row picked",
       kHeader + lines(0, 40) + line(1, "pick-older") + lines(50, 3) + line(2, "pick-newest")},
      {"picked row deep in the log", kHeader + line(1, "pick-deep") + lines(0, 3000)},
      {"no row picked", kHeader + lines(0, 3000)},
      {"picked last line without its line feed", kHeader + lines(0, 30) + withoutFeed(line(3, "pick-last"))},
      {"last line cut short before its status",
       kHeader + line(1, "pick-whole") + cut.substr(0, cut.rfind(','))},
      {"CR LF line ends make one line", kHeader + "\r\n" + line(1, "pick-none\r") + "\r\n" + lines(0, 20)},
      {"a line feed after a carriage return stays in its field",
       kHeader + line(1, "pick-older") + line(2, "pick-joined", "\"Mail\r\n, draft\"") + lines(0, 5) +
           "2026-12-16T07:51:10Z,Term\r\ninal,chrome,1,2,3,4,false,0,pick-unquoted\n" + lines(30, 5)},
      {"a quoted status ending in a carriage return",
       kHeader + line(4, "\"pick-cr\r\"") + "\n" + lines(0, 9)},
      {"the first line is a picked row, read as the header", line(1, "pick-header") + lines(0, 9)},
      {"blank lines around the header and the rows",
       "\n\n" + kHeader + "\n\n" + line(5, "pick-blank") + "\n\n\n" + lines(0, 12) + "\n\n"},
      {"wide characters and quoted commas", kHeader + line(6, "pick-wide", "\"日本語, メモ\"") +
                                                line(7, "\"pick, quoted\"", "Café") + lines(0, 4)},
      {"lines with nine or eleven fields are no rows",
       kHeader + line(8, "pick-real") + "2026-12-16T07:51:10Z,A,chrome,1,2,3,4,false,pick-nine\n" +
           "2026-12-16T07:51:10Z,A,chrome,1,2,3,4,false,0,0,pick-eleven\n"},
      {"totals that are no whole numbers still count among the last rows",
       kHeader + lines(60, 40) + line(1, "pick-x", "App", "x") + line(2, "ok", "App", "12.5") +
           line(3, "ok", "App", "\"\"") + lines(0, 20)},
  };
  testing::TempDir dir("tarvo-newest-row");
  const std::filesystem::path file = dir.path() / "timings.csv";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a case with no log would find the file of the case before it.
    std::filesystem::remove(file);
    // The stream is a temporary, so the file is flushed and closed before anything reads it.
    // Binary mode keeps the CR and LF bytes as written.
    if (c.log) std::ofstream(file, std::ios::binary) << *c.log;
    std::optional<HomeTimingRow> expected;
    // homeRows lists the newest row first, so the first match is the newest pick. A missing log
    // counts as empty text here and expects no row.
    for (const HomeTimingRow& row : TimingRow::homeRows(c.log.value_or(""), TimingRow::kNoLimit)) {
      if (!picks(row)) continue;
      expected = row;
      break;
    }
    const std::string whole = c.log.value_or("");
    // The smallest pieces split multi-byte characters, CR LF pairs and quoted fields across reads,
    // while the largest holds the shorter logs in one read. The list needs a single element type,
    // hence the cast to int.
    for (std::size_t piece :
         {1, 2, 3, 5, 7, 16, 61, 62, 63, 100, 1000, 4096, int(NewestTimingRow::kFirstPiece)}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(NewestTimingRow::find(file, picks, piece).row, expected);
      const std::optional<std::string> tail = NewestTimingRow::tail(file, kLastRows, piece);
      // An empty log must give an empty string and a missing one no value; the value_or calls
      // below would hide that difference.
      ASSERT_EQ(tail.has_value(), c.log.has_value());
      EXPECT_EQ(TimingRow::homeRows(tail.value_or(""), kLastRows), TimingRow::homeRows(whole, kLastRows));
      // Rows whose total is no whole number still take places in the window of 30, so the tail has
      // to carry them too for the two results to agree.
      EXPECT_EQ(TimingRow::p90TotalMs(tail.value_or(""), kLastRows), TimingRow::p90TotalMs(whole, kLastRows));
    }
  }
}

TEST(NewestTimingRow, ReadsFromTheEndOnlyAsFarAsThePickedRow) {
  testing::TempDir dir("tarvo-newest-row");
  const std::filesystem::path file = dir.path() / "timings.csv";
  const std::string older = kHeader + lines(0, 20'000);
  const auto size = older.size() + line(1, "pick").size();
  // A much smaller log could fit in the first piece, and the byte counts below would then prove
  // nothing.
  ASSERT_GT(size, 16 * NewestTimingRow::kFirstPiece);

  std::ofstream(file, std::ios::binary) << older << line(1, "pick");
  NewestTimingRow newest = NewestTimingRow::find(file, picks);
  ASSERT_TRUE(newest.row);
  EXPECT_EQ(newest.row->status, "pick");
  // The picked row is the last line, so the first piece already holds it and no second read is
  // needed.
  EXPECT_EQ(newest.bytesRead, NewestTimingRow::kFirstPiece);

  std::ofstream(file, std::ios::binary | std::ios::trunc) << older;
  NewestTimingRow none = NewestTimingRow::find(file, picks);
  EXPECT_FALSE(none.row);
  EXPECT_GE(none.bytesRead, older.size());  // no pick: read whole
  // Bytes may be read more than once as the pieces grow, but the repeats must stay under a tenth
  // of the log.
  EXPECT_LT(none.bytesRead, older.size() + older.size() / 10);
}

TEST(NewestTimingRow, TheLastRowsAreReadFromTheEnd) {
  testing::TempDir dir("tarvo-newest-row");
  const std::filesystem::path file = dir.path() / "timings.csv";
  const std::string log = kHeader + lines(0, 20'000);
  ASSERT_GT(log.size(), 16 * NewestTimingRow::kFirstPiece);
  std::ofstream(file, std::ios::binary) << log;
  const std::optional<std::string> tail = NewestTimingRow::tail(file, kLastRows);
  ASSERT_TRUE(tail);
  // A row here takes at most 58 bytes, so 30 of them need under 2 KB and fit well inside the first
  // piece.
  EXPECT_LE(tail->size(), kHeader.size() + NewestTimingRow::kFirstPiece);  // one piece
  EXPECT_TRUE(tail->starts_with(kHeader));
  // After its header the tail must be the log's own last bytes, unchanged.
  EXPECT_TRUE(log.ends_with(tail->substr(kHeader.size())));
}

}  // namespace
}  // namespace tarvo
