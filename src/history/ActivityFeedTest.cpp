/*
 * Tests how activityRows joins timings rows with saved captures, and the sentences MCPActivity
 * derives from a status. Small builders make rows and captures with fixed defaults, so each test
 * spells out just the fields it is about. The join tests pass both lists newest first, as
 * activityRows expects, and mostly compare ids, because an id shows both where a row came from and
 * its position. The last two tests call MCPActivity directly with tables of statuses.
 */
#include "history/ActivityFeed.h"

#include <gtest/gtest.h>

#include <limits>

#include "history/MCPActivity.h"
#include "support/Iso8601.h"

namespace tarvo {
namespace {

// The text must be a valid timestamp, because the parse result is dereferenced without a check.
Date at(std::string_view iso) {
  return *iso8601::parse(iso);
}

// The parameters put status before pathLabel, unlike the fields of HomeTimingRow. The total of 10
// ms has no effect on the results, as ActivityRow carries no duration.
HomeTimingRow timing(std::string time, std::string app = "Notes", std::string status = "ok",
                     std::string pathLabel = "Text") {
  return HomeTimingRow{std::move(time), std::move(app), std::move(pathLabel), 10, std::move(status)};
}

// App and status differ from the defaults of timing(), so a test can tell whether a resulting row
// took its fields from the timings row or from the capture. The path is the raw stored value,
// which activityRows turns into a label.
SavedCapture saved(std::string id, std::string_view time, std::string path = "chrome") {
  SavedCapture c;
  c.id = std::move(id);
  c.url = "/captures/" + c.id;
  c.timestamp = at(time);
  c.app = "Saved App";
  c.path = std::move(path);
  c.status = "ok-fallbackheader";
  c.body = "body of " + c.id;
  return c;
}

std::vector<std::string> ids(const std::vector<ActivityRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

// Gives none for a row without a capture, so comparing it with an expected id fails the check
// instead of dereferencing an empty optional.
std::optional<std::string> captureId(const ActivityRow& row) {
  if (!row.capture) return std::nullopt;
  return row.capture->id;
}

// Works as "no limit" because activityRows clamps the limit to the number of rows it built.
constexpr std::int64_t kAll = std::numeric_limits<std::int64_t>::max();

TEST(ActivityFeedTest, RowAndCaptureOfOneSecondMeet) {
  auto rows = activityRows({timing("2026-01-01T10:00:00Z")}, {saved("a.txt", "2026-01-01T10:00:00Z")}, kAll);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "2026-01-01T10:00:00Z#0");
  EXPECT_EQ(captureId(rows[0]), "a.txt");
  // The timings row's own fields win in a joined row: the app stays "Notes", not the capture's
  // "Saved App".
  EXPECT_EQ(rows[0].app, "Notes");
  EXPECT_EQ(rows[0].pathLabel, "Text");
  EXPECT_EQ(rows[0].timestamp, at("2026-01-01T10:00:00Z"));
  EXPECT_FALSE(rows[0].summary);
}

TEST(ActivityFeedTest, RowsOfOneSecondTakeThatSecondsCapturesInOrder) {
  const auto t = "2026-01-01T10:00:00Z";
  auto two = activityRows({timing(t), timing(t)}, {saved("first.txt", t), saved("second.txt", t)}, kAll);
  ASSERT_EQ(two.size(), 2u);
  // Ids count from the oldest row, so with two rows the first gets 2 - 1 - 0 = 1 and the second 0.
  // The number also keeps ids distinct within one second.
  EXPECT_EQ(ids(two), (std::vector<std::string>{"2026-01-01T10:00:00Z#1", "2026-01-01T10:00:00Z#0"}));
  EXPECT_EQ(captureId(two[0]), "first.txt");
  EXPECT_EQ(captureId(two[1]), "second.txt");

  // One row takes c1.txt and the other two captures become rows named by their ids. All three
  // share an instant, so the stable sort leaves the timings row ahead of the leftovers.
  auto three = activityRows({timing(t)}, {saved("c1.txt", t), saved("c2.txt", t), saved("c3.txt", t)}, kAll);
  EXPECT_EQ(ids(three), (std::vector<std::string>{"2026-01-01T10:00:00Z#0", "c2.txt", "c3.txt"}));
  EXPECT_EQ(captureId(three[0]), "c1.txt");
}

// A newer row, even of the same second, leaves the ids of the rows before it alone.
TEST(ActivityFeedTest, RowsKeepTheirIdsWhenNewerRowsArrive) {
  const auto t = "2026-01-01T10:00:00Z";
  std::vector<HomeTimingRow> rows = {timing(t, "Mail"), timing("2026-01-01T09:00:00Z")};
  const auto before = ids(activityRows(rows, {}, kAll));
  ASSERT_EQ(before.size(), 2u);
  // The list is newest first, so a new row goes to the front. The former first row moves from
  // index 0 of 2 to index 1 of 3, and its number stays 1.
  rows.insert(rows.begin(), timing(t, "Safari"));
  const auto after = ids(activityRows(rows, {}, kAll));
  EXPECT_EQ(after, (std::vector<std::string>{"2026-01-01T10:00:00Z#2", before[0], before[1]}));
}

TEST(ActivityFeedTest, CaptureWithoutRowAndRowWithoutCapture) {
  auto rows =
      activityRows({timing("2026-01-01T12:00:00Z"), timing("2026-01-01T10:00:00Z", "Mail", "busy", "")},
                   {saved("lonely.txt", "2026-01-01T11:00:00Z", "screenshot"),
                    saved("odd.txt", "2026-01-01T09:00:00Z", "")},
                   kAll);
  // Leftover captures are appended after all timings rows, so this interleaved order by hour comes
  // from the final sort.
  ASSERT_EQ(ids(rows), (std::vector<std::string>{"2026-01-01T12:00:00Z#1", "lonely.txt",
                                                 "2026-01-01T10:00:00Z#0", "odd.txt"}));
  EXPECT_FALSE(rows[0].capture);
  EXPECT_EQ(rows[1].pathLabel, "Screenshot");
  EXPECT_EQ(rows[1].app, "Saved App");
  EXPECT_EQ(rows[1].status, "ok-fallbackheader");
  EXPECT_EQ(captureId(rows[1]), "lonely.txt");
  EXPECT_FALSE(rows[1].summary);
  EXPECT_FALSE(rows[2].capture);
  // An empty stored path matches no known capture path, so the label stays empty and the row is
  // still listed.
  EXPECT_EQ(rows[3].pathLabel, "");
}

// The unreadable row comes first in the input but gets Date::min() and sorts last. Its id still
// has the number from its input position, 1, and it skips the capture lookup, leaving a.txt to the
// readable row.
TEST(ActivityFeedTest, UnreadableTimeSortsLastWithoutCapture) {
  auto rows = activityRows({timing("garbage"), timing("2026-01-01T10:00:00Z")},
                           {saved("a.txt", "2026-01-01T10:00:00Z")}, kAll);
  ASSERT_EQ(ids(rows), (std::vector<std::string>{"2026-01-01T10:00:00Z#0", "garbage#1"}));
  EXPECT_EQ(rows[1].timestamp, Date::min());
  EXPECT_FALSE(rows[1].capture);
  EXPECT_EQ(captureId(rows[0]), "a.txt");
}

TEST(ActivityFeedTest, Limit) {
  std::vector<HomeTimingRow> five;
  // Seconds run from 04 down to 00, which gives the newest-first order activityRows expects.
  for (int i = 0; i < 5; ++i) five.push_back(timing("2026-01-01T10:00:0" + std::to_string(4 - i) + "Z"));
  EXPECT_TRUE(activityRows(five, {}, 0).empty());
  EXPECT_TRUE(activityRows(five, {}, -3).empty());
  EXPECT_EQ(activityRows(five, {}, 20).size(), 5u);
  EXPECT_EQ(activityRows(five, {}, kAll).size(), 5u);
  // The cut comes after numbering and sorting, so the two newest rows keep 4 and 3 instead of
  // being renumbered from the shortened list.
  EXPECT_EQ(ids(activityRows(five, {}, 2)),
            (std::vector<std::string>{"2026-01-01T10:00:04Z#4", "2026-01-01T10:00:03Z#3"}));
  EXPECT_TRUE(activityRows({}, {}, kAll).empty());
}

// Both statuses are successful assistant requests and differ only in the tool, so the tool alone
// decides whether there is a summary. The app in the sentence comes from the row, the assistant's
// name from the status.
TEST(ActivityFeedTest, OnlyWindowPictureRowsGetASummary) {
  auto rows =
      activityRows({timing("2026-01-01T10:00:01Z", "Safari", "ok;source=mcp:Claude;tool=tarvo_window_image"),
                    timing("2026-01-01T10:00:00Z", "Safari", "ok;source=mcp:Claude;tool=tarvo_capture")},
                   {}, kAll);
  EXPECT_EQ(rows[0].summary, "Sent a picture of Safari to Claude");
  EXPECT_FALSE(rows[1].summary);
}

TEST(ActivityFeedTest, WindowPictureText) {
  struct Case {
    std::string status;
    std::optional<std::string> text;
  };
  // The second case pins that the name runs on to the tool field, even when it contains
  // ";source=mcp:" itself. The cases without a text cover an empty name, a failed request, a
  // prefix that merely starts with "ok", a trailing space after the tool, and another tool.
  const std::vector<Case> cases = {
      {"ok;source=mcp:Cursor;tool=tarvo_window_image", "Sent a picture of Mail to Cursor"},
      {"ok;source=mcp:a;source=mcp:b;tool=tarvo_window_image", "Sent a picture of Mail to a;source=mcp:b"},
      {"ok;source=mcp:;tool=tarvo_window_image", std::nullopt},
      {"error:mcp;source=mcp:Cursor;tool=tarvo_window_image", std::nullopt},
      {"okay;source=mcp:Cursor;tool=tarvo_window_image", std::nullopt},
      {"ok;source=mcp:Cursor;tool=tarvo_window_image ", std::nullopt},
      {"ok;source=mcp:Cursor;tool=tarvo_status", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(MCPActivity::windowPictureText(c.status, "Mail"), c.text) << c.status;
}

TEST(ActivityFeedTest, AssistantRowsInWords) {
  using Outcome = MCPActivity::Outcome;
  struct Case {
    std::string status;
    std::optional<MCPActivity::Line> line;
  };
  // Grouped by outcome: answered, failed, busy, refused, then statuses that give no line. A name
  // may contain ";tool=", as in "a;tool=b", where the last such mark starts the tool. A tool
  // without wording of its own appears by its raw name, the source "unknown" reads as "an
  // assistant", and an unlisted refusal reason leaves the sentence without an explanation.
  const std::vector<Case> cases = {
      {"ok;source=mcp:Claude Code;tool=initialize", {{Outcome::answered, "Claude Code connected"}}},
      {"ok;source=mcp:Cursor;tool=tarvo_capture", {{Outcome::answered, "Cursor read the screen"}}},
      {"ok;source=mcp:Cursor;tool=tools/call", {{Outcome::answered, "Cursor called tools/call"}}},
      {"ok;source=mcp:a;tool=b;tool=tarvo_status", {{Outcome::answered, "a;tool=b checked Tarvo's status"}}},
      {"error:mcp;source=mcp:Desk Helper;tool=tarvo_capture",
       {{Outcome::failed, "Desk Helper couldn't read the screen"}}},
      {"error:timeout;source=mcp:Desk Helper;tool=tarvo_capture",
       {{Outcome::failed, "Desk Helper couldn't read the screen in time"}}},
      {"busy;source=mcp:Desk Helper;tool=tarvo_capture",
       {{Outcome::busy, "Desk Helper couldn't read the screen \u2014 Tarvo was busy with another capture"}}},
      {"error:mcp;source=mcp:Cursor;tool=initialize", {{Outcome::failed, "Cursor couldn't connect"}}},
      {"error:mcp;source=mcp:Cursor;tool=tarvo_window_image",
       {{Outcome::failed, "Cursor couldn't get a picture of a window"}}},
      {"error:mcp;source=mcp:Cursor;tool=tools/call",
       {{Outcome::failed, "Cursor asked for a tool Tarvo doesn't offer"}}},
      {"error:mcp;source=mcp:Cursor;tool=tarvo_later",
       {{Outcome::failed, "Cursor couldn't use tarvo_later"}}},
      {"refused:unapproved;source=mcp:unknown",
       {{Outcome::refused, "Refused an assistant \u2014 it isn't approved"}}},
      {"refused:disabled;source=mcp:Desk Helper",
       {{Outcome::refused, "Refused Desk Helper \u2014 assistants are off in Settings"}}},
      {"refused:disabled;source=mcp:unknown",
       {{Outcome::refused, "Refused an assistant \u2014 assistants are off in Settings"}}},
      {"refused:keychain-unavailable;source=mcp:unknown",
       {{Outcome::refused, "Refused an assistant \u2014 couldn't check the keyring"}}},
      {"refused:burst;source=mcp:unknown",
       {{Outcome::refused, "Refused an assistant \u2014 too many refusals within a minute"}}},
      {"refused:later;source=mcp:unknown", {{Outcome::refused, "Refused an assistant"}}},
      // Not an assistant's row, or one without a name or a tool.
      {"ok;source=mcp:;tool=initialize", std::nullopt},
      {"ok;source=mcp:Cursor;tool=", std::nullopt},
      {"ok;source=mcp:Cursor", std::nullopt},
      {"error:mcp;source=mcp:;tool=tarvo_capture", std::nullopt},
      {"refused:unapproved;source=mcp:", std::nullopt},
      {"okay;source=mcp:Cursor;tool=tarvo_capture", std::nullopt},
      {"refused:unapproved", std::nullopt},
      {"error:mcp", std::nullopt},
      {"busy", std::nullopt},
      {"ok", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto line = MCPActivity::line(c.status);
    // Compares the sentences alone first, so a mismatch is reported as readable text. The check
    // after it compares the whole line and so also catches a wrong outcome with the right words.
    EXPECT_EQ(line ? std::optional(line->text) : std::nullopt,
              c.line ? std::optional(c.line->text) : std::nullopt)
        << c.status;
    EXPECT_EQ(line, c.line) << c.status;
  }
}

}  // namespace
}  // namespace tarvo
