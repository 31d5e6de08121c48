#include "history/TimingsLogFollower.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/testing/TempDir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using Kind = TimingsLogFollower::Update::Kind;

std::string line(int i, const std::string& status = "ok") {
  return "2026-12-16T07:51:" + std::string(i < 10 ? "0" : "") + std::to_string(i % 60) + "Z,App " +
         std::to_string(i) + ",ax,1,2,3,4,false,0," + status + "\n";
}
const std::string kHeader = std::string(TimingRow::kHeader) + "\n";
// More lines than a poll told to report reads.
std::string pastTheBound(int first) {
  std::string text;
  for (int i = first; text.size() <= TimingsLogFollower::kAppendBound; ++i) text += line(i);
  return text;
}

class TimingsLogFollowerTest : public ::testing::Test {
 public:
  void append(const std::string& bytes) { std::ofstream(file_, std::ios::binary | std::ios::app) << bytes; }
  void write(const std::string& bytes) { std::ofstream(file_, std::ios::binary | std::ios::trunc) << bytes; }
  std::string contents() const {
    std::ifstream in(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Everything the follower holds must equal one whole read of the complete lines.
  void expectMatchesWholeRead() {
    std::string text = contents();
    std::size_t end = text.size();
    while (end > 0) {
      std::size_t at = text.rfind('\n', end - 1);
      if (at == std::string::npos) {
        end = 0;
        break;
      }
      if (at == 0 || text[at - 1] != '\r') {
        end = at + 1;
        break;
      }
      end = at;
    }
    auto newest = TimingRow::homeRows(std::string_view(text).substr(0, end), TimingRow::kNoLimit);
    std::vector<HomeTimingRow> expected(newest.rbegin(), newest.rend());
    EXPECT_EQ(held_, expected);
  }
  TimingsLogFollower::Update poll() {
    auto update = follower_.poll();
    if (update.kind == Kind::reset || update.kind == Kind::unreadable) held_.clear();
    held_.insert(held_.end(), update.rows.begin(), update.rows.end());
    return update;
  }

  testing::TempDir dir_{"tarvo-follower"};
  fs::path file_ = dir_.path() / "timings.csv";
  TimingsLogFollower follower_{file_};
  std::vector<HomeTimingRow> held_;
};

TEST_F(TimingsLogFollowerTest, GrowingLogIsReadOnFromWhereTheLastReadEnded) {
  write(kHeader + line(1) + line(2));
  EXPECT_EQ(poll().kind, Kind::reset);
  EXPECT_EQ(held_.size(), 2u);

  EXPECT_EQ(poll().kind, Kind::unchanged);

  append(line(3));
  auto update = poll();
  EXPECT_EQ(update.kind, Kind::appended);
  EXPECT_EQ(update.bytesRead, line(3).size());  // only what was added
  ASSERT_EQ(update.rows.size(), 1u);
  EXPECT_EQ(update.rows[0].app, "App 3");
  expectMatchesWholeRead();
}

// Appends cut at every kind of place: inside a line, inside a carriage return + line feed that a
// field holds, at a line end; a log that starts with blank lines before its header.
TEST_F(TimingsLogFollowerTest, AppendsCutAnywhereAgreeWithAWholeRead) {
  const std::string crField = "2026-12-16T07:52:00Z,\"Odd\r\nApp\",ax,1,2,3,4,false,0,ok\n";
  const std::vector<std::vector<std::string>> scenarios = {
      {kHeader + line(1), line(2).substr(0, 10), line(2).substr(10), line(3) + line(4)},
      {kHeader, crField.substr(0, 27), crField.substr(27), line(5)},
      {"\n\n", kHeader.substr(0, 5), kHeader.substr(5) + line(6), line(7)},
      {kHeader.substr(0, 8), kHeader.substr(8), line(8)},
  };
  for (std::size_t s = 0; s < scenarios.size(); ++s) {
    SCOPED_TRACE(s);
    write("");
    follower_.forget();
    held_.clear();
    for (const std::string& chunk : scenarios[s]) {
      append(chunk);
      poll();
      expectMatchesWholeRead();
    }
  }
}

TEST_F(TimingsLogFollowerTest, ShrunkReplacedRewrittenOrMuchGrownLogIsReportedOrRead) {
  struct Case {
    const char* name;
    std::function<void(TimingsLogFollowerTest&)> change;
    Kind read = Kind::reset;  // what a poll that may read it makes of it
  };
  const std::vector<Case> cases = {
      {"shrunk", [](auto& t) { t.write(kHeader + line(9)); }},
      {"replaced",
       [](auto& t) {
         fs::path other = t.file_;
         other += ".new";
         std::ofstream(other, std::ios::binary) << kHeader + line(1) + line(2) + line(3) + line(4);
         fs::rename(other, t.file_);
       }},
      // Same inode, longer, but what was read before is not there any more.
      {"rewritten", [](auto& t) { t.write(kHeader + line(7, "busy") + line(8) + line(9) + line(10)); }},
      // Grown by more than a tick reads, either after it was read empty or in one write.
      {"emptied, read so, then written back",
       [](auto& t) {
         t.write("");
         t.poll();
         t.append(kHeader + pastTheBound(3));
       },
       Kind::appended},
      {"grown in one write", [](auto& t) { t.append(pastTheBound(3)); }, Kind::appended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(kHeader + line(1) + line(2));
    follower_.forget();
    held_.clear();
    poll();
    c.change(*this);
    // Asked only to report it, the follower reads nothing and holds what it held.
    const auto reported = follower_.poll(TimingsLogFollower::Whole::report);
    EXPECT_EQ(reported.kind, Kind::replaced);
    EXPECT_EQ(reported.bytesRead, 0u);
    EXPECT_TRUE(reported.rows.empty());
    auto update = poll();
    EXPECT_EQ(update.kind, c.read);
    if (c.read == Kind::reset) EXPECT_EQ(update.bytesRead, contents().size());
    expectMatchesWholeRead();
  }
}

TEST_F(TimingsLogFollowerTest, MissingLogIsUnreadableAndLaterReadWhole) {
  EXPECT_EQ(poll().kind, Kind::unreadable);
  write(kHeader + line(1));
  EXPECT_EQ(poll().kind, Kind::reset);
  fs::remove(file_);
  EXPECT_EQ(poll().kind, Kind::unreadable);
  write(kHeader + line(2));
  EXPECT_EQ(poll().kind, Kind::reset);
  expectMatchesWholeRead();
}

}  // namespace
}  // namespace tarvo
