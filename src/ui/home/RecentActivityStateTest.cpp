/*
 * Checks the builder by feeding it a fake model and comparing the finished state with tables of
 * expected values. The first two tests pair each table row with the state row at the same index,
 * which works because build() keeps the order of the entries. The others vary the facts around the
 * rows: counts, flags, and the ids of the open row and the copied capture.
 */
#include "ui/home/RecentActivityState.h"

#include <gtest/gtest.h>

#include "support/testing/LocaleEnvironment.h"
#include "ui/testing/FakeHomeFacts.h"

namespace tarvo {
namespace {

// With `saved`, the capture's id is the row's id plus ".txt", so a test can tell whether the code
// compared the right one of the two.
ActivityRow entry(std::string id, std::string status, std::optional<std::string> summary = std::nullopt,
                  bool saved = false) {
  ActivityRow r;
  r.id = std::move(id);
  r.timestamp = Date(std::chrono::seconds(1781604303));  // 2026-06-16T10:05:03Z
  r.app = "Notes";
  r.pathLabel = "Text";
  r.status = std::move(status);
  r.summary = std::move(summary);
  if (saved) r.capture = SavedCapture{.id = r.id + ".txt", .header = "Notes: field notes", .body = "body"};
  return r;
}

using testing::FakeRecentActivityFacts;

RecentActivityState build(const FakeRecentActivityFacts& model,
                          const std::optional<std::string>& expandedID = std::nullopt) {
  // Locale and zone are fixed, so the expected times don't depend on the machine that runs the
  // tests.
  return RecentActivityState::build(model, expandedID, LocalTime("en_US", "UTC"));
}

TEST(RecentActivityStateTest, RowsSayWhatHappened) {
  struct Case {
    ActivityRow row;
    StatusDot dot;
    std::string summary;
    bool secondary;
    std::optional<std::string> explanation;
    bool offersSettings;
  };
  // Rows "f" and "g" share a status and differ only in that "f" is an announcer: "f" names the
  // cause and offers the settings, "g" has the bare sentence.
  const std::string unreadable = "Couldn't read this screen as text.";
  // Each row takes a different path through the builder. "d" has neither capture, summary nor
  // explanation and ends at "Not saved". "j" has a saved capture and an error, so the header is
  // its summary while the error stays as its explanation. "k" and "l" have no summary of their own
  // and take the assistant's line, while "m" has one and keeps it.
  const Case cases[] = {
      {entry("a", "paste:noaccess"), StatusDot::orange, "Tarvo isn't allowed to send keystrokes yet", false,
       "Tarvo isn't allowed to send keystrokes yet", false},
      {entry("b", "paste"), StatusDot::green, "Pasted last capture into Notes", false,
       "Pasted last capture into Notes", false},
      {entry("c", "busy"), StatusDot::orange, "Still capturing the previous press", false,
       "Still capturing the previous press", false},
      {entry("d", "ok"), StatusDot::green, "Not saved", true, std::nullopt, false},
      {entry("e", "ok;source=mcp:claude"), StatusDot::orange, "ok;source=mcp:claude", false,
       "ok;source=mcp:claude", false},
      {entry("f", "error:noscreenrecording"), StatusDot::red, unreadable + " Screen Recording is off.", false,
       unreadable + " Screen Recording is off.", true},
      {entry("g", "error:noscreenrecording"), StatusDot::red, unreadable, false, unreadable, false},
      {entry("h", "ok", std::nullopt, true), StatusDot::green, "Notes: field notes", false, std::nullopt,
       false},
      {entry("i", "ok-fallbackheader", "A window picture"), StatusDot::orange, "A window picture", true,
       std::nullopt, false},
      {entry("j", "error:http429", std::nullopt, true), StatusDot::red, "Notes: field notes", false,
       "Slow down a moment", false},
      // An assistant's answered calls are successes in words.
      {entry("k", "ok;source=mcp:Claude Code;tool=initialize"), StatusDot::green, "Claude Code connected",
       true, std::nullopt, false},
      {entry("l", "ok;source=mcp:Cursor;tool=tools/call"), StatusDot::green, "Cursor called tools/call", true,
       std::nullopt, false},
      {entry("m", "ok;source=mcp:Cursor;tool=tarvo_window_image", "Sent a picture of Notes to Cursor"),
       StatusDot::green, "Sent a picture of Notes to Cursor", true, std::nullopt, false},
  };
  FakeRecentActivityFacts model;
  for (const Case& c : cases) model.rows.push_back(c.row);
  model.announcers = {"f"};
  const auto state = build(model);
  // Must stop the test when it fails: the loop below indexes `cases` by the state's rows and would
  // read past the end if there were more of them.
  ASSERT_EQ(state.rows.size(), std::size(cases));
  for (std::size_t i = 0; i < state.rows.size(); ++i) {
    const auto& r = state.rows[i];
    const Case& c = cases[i];
    EXPECT_EQ(r.dot, c.dot) << r.id;
    EXPECT_EQ(r.summary, c.summary) << r.id;
    EXPECT_EQ(r.summaryIsSecondary, c.secondary) << r.id;
    EXPECT_EQ(r.explanation, c.explanation) << r.id;
    EXPECT_EQ(r.offersScreenRecordingSettings, c.offersSettings) << r.id;
    EXPECT_EQ(r.capture.has_value(), c.row.capture.has_value()) << r.id;
    // All entries carry the same instant, so one string fits every row: the time in UTC with its
    // seconds and without a date.
    EXPECT_EQ(testing::LocaleEnvironment::plain(r.time), "10:05:03 AM") << r.id;
  }
}

TEST(RecentActivityStateTest, AnAssistantsFailedAndRefusedCallsSayWhoWhatAndWhy) {
  struct Case {
    std::string status;
    std::string words;
    StatusDot dot;
  };
  // The words depend on the tool as well as the outcome: "error:mcp" is a failed screen reading
  // with tarvo_capture, but an unknown tool with tools/call. A refusal needs no tool at all.
  const Case cases[] = {
      {"error:mcp;source=mcp:Desk Helper;tool=tarvo_capture", "Desk Helper couldn't read the screen",
       StatusDot::red},
      {"error:timeout;source=mcp:Desk Helper;tool=tarvo_capture",
       "Desk Helper couldn't read the screen in time", StatusDot::red},
      {"busy;source=mcp:Desk Helper;tool=tarvo_capture",
       "Desk Helper couldn't read the screen \u2014 Tarvo was busy with another capture", StatusDot::orange},
      {"error:mcp;source=mcp:Desk Helper;tool=tools/call", "Desk Helper asked for a tool Tarvo doesn't offer",
       StatusDot::red},
      {"refused:unapproved;source=mcp:unknown", "Refused an assistant \u2014 it isn't approved",
       StatusDot::orange},
      {"refused:disabled;source=mcp:Desk Helper", "Refused Desk Helper \u2014 assistants are off in Settings",
       StatusDot::orange},
  };
  FakeRecentActivityFacts model;
  // The status doubles as the row's id, so a failed expectation prints which status it was about.
  for (const Case& c : cases) model.rows.push_back(entry(c.status, c.status));
  const auto state = build(model);
  ASSERT_EQ(state.rows.size(), std::size(cases));
  for (std::size_t i = 0; i < state.rows.size(); ++i) {
    const auto& r = state.rows[i];
    EXPECT_EQ(r.summary, cases[i].words) << r.id;
    // These entries have no capture or summary of their own, so the summary falls back on the
    // explanation and both must hold the same words.
    EXPECT_EQ(r.explanation, cases[i].words) << r.id;
    EXPECT_FALSE(r.summaryIsSecondary) << r.id;
    EXPECT_EQ(r.dot, cases[i].dot) << r.id;
  }
}

TEST(RecentActivityStateTest, HeaderNoticesAndEmptyLine) {
  struct Case {
    const char* what;
    std::size_t rows;
    std::int64_t saved;
    bool saving;
    std::string hotkey;
    bool clearAll;
    std::optional<std::string> empty;
    bool savingNote;
    bool loading = false;
  };
  // `saved` is set apart from the number of rows, to show that "Clear all" follows the saved
  // count: two rows with 0 saved leave it disabled, two rows with 3 saved enable it. The second
  // and fourth cases both have saving off, but only the one with rows gets the note. The last
  // differs from the first only in loading, which takes away the empty line.
  const Case cases[] = {
      {"empty, nothing saved", 0, 0, true, "Super+'", false,
       "Nothing yet. Press Super+' while looking at something.", false},
      {"empty with no shortcut, saving off", 0, 0, false, "Not set", false,
       "Nothing yet. Press Not set while looking at something.", false},
      {"rows but nothing saved", 2, 0, true, "Super+'", false, std::nullopt, false},
      {"rows with saving off", 2, 3, false, "Super+'", true, std::nullopt, true},
      {"history still loading", 0, 0, true, "Super+'", false, std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    FakeRecentActivityFacts model;
    for (std::size_t i = 0; i < c.rows; ++i) model.rows.push_back(entry(std::to_string(i), "ok"));
    model.saved = c.saved;
    model.saving = c.saving;
    model.hotkey = c.hotkey;
    // Set in every case, so the check below shows that the notice gets through with rows, without
    // them and while loading.
    model.prune = "Deleted 2 captures.";
    model.loaded = !c.loading;
    const auto state = build(model);
    EXPECT_EQ(state.clearAllEnabled, c.clearAll) << c.what;
    EXPECT_EQ(state.emptyText, c.empty) << c.what;
    EXPECT_EQ(state.showsSavingOffNote, c.savingNote) << c.what;
    EXPECT_EQ(state.pruneNotice, model.prune) << c.what;
    EXPECT_EQ(state.rows.size(), c.rows) << c.what;
  }
}

TEST(RecentActivityStateTest, OneExpandedRowAndTheCopiedWell) {
  FakeRecentActivityFacts model;
  model.rows = {entry("a", "ok", std::nullopt, true), entry("b", "ok", std::nullopt, true)};
  // A capture's id, whereas the expanded id passed below is a row's. They point at different rows,
  // so mixing up the two kinds of id, or the two flags, would fail.
  model.copied = "a.txt";
  const auto state = build(model, "b");
  EXPECT_FALSE(state.rows[0].expanded);
  EXPECT_TRUE(state.rows[1].expanded);
  EXPECT_TRUE(state.rows[0].copied);
  EXPECT_FALSE(state.rows[1].copied);
}

}  // namespace
}  // namespace tarvo
