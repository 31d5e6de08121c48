/*
 * Checks how recent captures are listed and split, using real files in a temporary folder and a
 * fixed present moment. The fixture's save writes a capture of a chosen age and its items calls
 * the overload that takes folder and retention directly, so no preference is involved. The
 * remaining tests call textAfterHeader and contentItem on plain strings.
 */
#include "assistants/MCPRecent.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/TimingRow.h"
#include "history/CaptureStore.h"
#include "support/testing/TempDir.h"

namespace tarvo {
namespace {

class MCPRecentTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_.ok()); }

  // A capture `ageSeconds` old with the given body (the file's first line is its header line).
  std::string save(std::int64_t ageSeconds, const std::string& body, const std::string& app = "Mousepad") {
    // The age goes into the file name, not the file's modification time; the returned name is what
    // a listed item carries as its id.
    const std::string name = TimingRow::formatTimestamp(now_ - std::chrono::seconds(ageSeconds)) + "-" +
                             CaptureStore::slug(app) + ".txt";
    std::ofstream(folder_ / name) << "# app=" << app << " path=ax status=ok totalMs=5 image=none\n" << body;
    return name;
  }
  std::vector<MCPRecentItem> items(std::int64_t limit,
                                   CaptureRetention retention = CaptureRetention::twentyFourHours) {
    return MCPRecent::items(limit, now_, folder_, retention);
  }

  // Must stay declared before folder_, which is initialised from it.
  testing::TempDir temp_{"tarvo-recent"};
  const std::filesystem::path folder_ = temp_.path();
  Date now_ = *TimingRow::parseTimestamp("2026-12-16T08:00:00Z");
};

TEST_F(MCPRecentTest, SplitsHeaderAndTextNewestFirst) {
  const auto older = save(100, "# Older\nolder text");
  const auto newer = save(10, "# Newer\n\nnewer text");
  const auto got = items(10);
  ASSERT_EQ(got.size(), 2u);
  // Only one line feed goes with the header, so the blank line of the body survives as the leading
  // "\n" of the text.
  EXPECT_EQ(got[0],
            (MCPRecentItem{"# Newer", "\nnewer text", "Mousepad", now_ - std::chrono::seconds(10), newer}));
  EXPECT_EQ(got[1].id, older);
  EXPECT_EQ(got[1].text, "older text");
}

TEST_F(MCPRecentTest, LimitsAndClamps) {
  // Ages run from 0 to 110 seconds, all inside the day, so the ten results for a limit of 25 come
  // from kMaxItems and not from the window.
  for (int i = 0; i < 12; ++i) save(i * 10, "# H" + std::to_string(i) + "\nt");
  EXPECT_TRUE(items(0).empty());
  EXPECT_TRUE(items(-5).empty());
  EXPECT_EQ(items(3).size(), 3u);
  EXPECT_EQ(items(25).size(), 10u);
}

TEST_F(MCPRecentTest, RetentionWindow) {
  // Six days are 518400 seconds: outside the one-day window, inside the seven-day one.
  save(6 * 86400, "# Six days\nx");
  save(86400, "# Exactly a day\nx");
  save(86401, "# A day and a second\nx");
  EXPECT_TRUE(items(10, CaptureRetention::off).empty());
  const auto day = items(10, CaptureRetention::twentyFourHours);
  ASSERT_EQ(day.size(), 1u);
  EXPECT_EQ(day[0].header, "# Exactly a day") << "the boundary stays";
  EXPECT_EQ(items(10, CaptureRetention::sevenDays).size(), 3u);
}

TEST_F(MCPRecentTest, HeaderOnlyAndUnparsableFiles) {
  save(5, "# Only the header");
  // The first line has the usual header form, but the name holds no timestamp, so the file is left
  // out of the list.
  std::ofstream(folder_ / "notes.txt") << "# app=x path=ax status=ok totalMs=1 image=none\nbody";
  const auto got = items(10);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "");
}

TEST(MCPRecentTextTest, DropsAsManyCharactersAsTheHeaderHas) {
  EXPECT_EQ(MCPRecent::textAfterHeader("abcdef\nrest", "abcdef"), "rest");
  EXPECT_EQ(MCPRecent::textAfterHeader("xyz\nrest", "Head"), "rest") << "4 characters go, then one line feed";
  EXPECT_EQ(MCPRecent::textAfterHeader("h\u00e9\nx", "\u00e9\u00e9"), "x") << "characters, not bytes";
  EXPECT_EQ(MCPRecent::textAfterHeader("ab", "abcdef"), "");
}

TEST(MCPRecentTextTest, ContentItem) {
  const MCPRecentItem item{"# H", "body", "App", Date{}, "x.txt"};
  EXPECT_EQ(MCPRecent::contentItem(item, true),
            (Json{{"type", "text"}, {"text", "# H\nbody\ncapture_id: x.txt"}}));
  EXPECT_EQ(MCPRecent::contentItem(item, false), (Json{{"type", "text"}, {"text", "# H\nbody"}}));
  // An empty id adds no capture_id line even when ids are asked for, and the line feed after the
  // header stays though the text is empty.
  EXPECT_EQ(MCPRecent::contentItem({"# H", "", "App", Date{}, ""}, true),
            (Json{{"type", "text"}, {"text", "# H\n"}}));
}

}  // namespace
}  // namespace tarvo
