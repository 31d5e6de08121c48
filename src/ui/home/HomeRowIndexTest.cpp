/*
 * Checks HomeRowIndex against the plain functions that work out the same values from a full list.
 * Each of 40 seeds makes random captures, then feeds random rows in six batches both to the index
 * and to a newest-first vector, and compares the results after each batch. A last comparison
 * follows a change of zone. The seeds are fixed and traced, so a failing run can be repeated.
 */
#include "ui/home/HomeRowIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "history/CaptureStatusText.h"
#include "ui/home/HomeModel.h"

namespace tarvo {
namespace {

// Every derived value, after each batch of appended rows, equals what the whole-list functions
// give for all rows so far: times repeat, go backwards and are sometimes unreadable; captures
// share instants with rows and with each other.
TEST(HomeRowIndexTest, AgreesWithTheWholeListFunctionsWhileRowsAreAppended) {
  // The first three times all fall on 15 December in Berlin (00:30, 01:30 and 10:00). In Los
  // Angeles the first two fall on the 14th (15:30 and 16:30) and the third on the 15th, so the
  // change of zone really regroups the rows.
  const std::vector<std::string> times = {"2026-12-14T23:30:00Z", "2026-12-15T00:30:00Z",
                                          "2026-12-15T09:00:00Z", "2026-12-16T07:51:43Z",
                                          "2026-12-16T07:51:44Z", "not a time"};
  const std::vector<std::string> statuses = {"ok",
                                             "busy",
                                             "error:unreadable",
                                             "error:noscreenrecording",
                                             "fallback:chrome-jsDisabled",
                                             "ok-truncatedheader",
                                             "paste",
                                             "ok;source=mcp:Claude;tool=tarvo_window_image"};
  const std::vector<std::string> apps = {"Mail", "Chrome", "Notes"};
  const std::vector<std::string> labels = {"Text", "Chrome", "Screenshot", ""};
  const std::string zone = "Europe/Berlin";

  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&](const auto& from) { return from[rng() % from.size()]; };

    std::vector<SavedCapture> captureValues;
    for (int i = 0, n = int(rng() % 8); i < n; ++i) {
      SavedCapture c;
      c.id = "capture-" + std::to_string(i) + ".txt";
      // The last entry is left out because it does not parse, and the optional is dereferenced
      // without a check.
      c.timestamp = *TimingRow::parseTimestamp(pick(std::vector(times.begin(), times.end() - 1)));
      c.app = pick(apps);
      c.path = i % 2 ? "chrome" : "ax";
      c.status = "ok";
      captureValues.push_back(c);
    }
    // entries searches the captures newest first. The stable sort keeps those of one instant in
    // list order, which decides the row each one joins.
    std::stable_sort(captureValues.begin(), captureValues.end(),
                     [](const auto& a, const auto& b) { return a.timestamp > b.timestamp; });
    std::vector<std::shared_ptr<const SavedCapture>> captures;
    for (const auto& c : captureValues) captures.push_back(std::make_shared<SavedCapture>(c));

    HomeRowIndex index(zone);
    std::vector<HomeTimingRow> newestFirst;
    for (int batch = 0; batch < 6; ++batch) {
      std::vector<HomeTimingRow> added;
      for (int i = 0, n = int(rng() % 6); i < n; ++i)
        added.push_back({pick(times), pick(apps), pick(labels), 5, pick(statuses)});
      for (const auto& row : added) newestFirst.insert(newestFirst.begin(), row);
      index.append(added);

      EXPECT_TRUE(
          std::equal(index.rows().begin(), index.rows().end(), newestFirst.begin(), newestFirst.end()));
      // There are at most 30 rows and 7 captures, so 1000 never cuts the list, while 3 and 20 can
      // stop it partway.
      for (std::size_t limit : {std::size_t(3), std::size_t(20), std::size_t(1000)})
        EXPECT_EQ(index.entries(captures, limit),
                  activityRows(newestFirst, captureValues, std::int64_t(limit)));
      EXPECT_EQ(index.unreadableIDs(),
                firstUnreadableRowIDs(activityRows(newestFirst, {}, TimingRow::kNoLimit), zone));
      EXPECT_EQ(index.chromeTile(), ChromeTileState::fromRecentEntries(newestFirst));
      EXPECT_EQ(index.deliveredCount(), HomeModel::deliveredCount(newestFirst));
    }
    // Another zone moves the day boundaries of the unreadable rows.
    index.setTimeZone("America/Los_Angeles");
    EXPECT_EQ(index.unreadableIDs(), firstUnreadableRowIDs(activityRows(newestFirst, {}, TimingRow::kNoLimit),
                                                           "America/Los_Angeles"));
  }
}

}  // namespace
}  // namespace tarvo
