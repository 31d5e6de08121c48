/*
 * Checks when the usage figures are loaded again and what state a given log produces. The fixture
 * replaces both threads: background work waits in a queue and results wait in a manual executor,
 * so a test decides when a load runs and when it is published. Loads use the real reader on a file
 * in a temporary directory. The text helpers are tested directly, without the fixture.
 */
#include "ui/home/UsageTilesModel.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <type_traits>

#include "support/Iso8601.h"
#include "support/ManualExecutor.h"
#include "support/testing/TempDir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Loads land on the GUI executor the model is handed; there is no default one, nor a default runner.
static_assert(!std::is_constructible_v<UsageTilesModel, fs::path>);
static_assert(!std::is_constructible_v<UsageTilesModel, fs::path, UsageTilesModel::Loader,
                                       UsageTilesModel::RunOffMain>);

// Ten columns, which row() fills in this order, so a change here needs the same change there.
const std::string kHeader = "ts,app,path,captureMs,frameMs,totalMs,textChars,selectionOnly,layer,status\n";
std::string row(const std::string& status, const std::string& app = "Mail") {
  return "2026-12-16T05:00:00Z," + app + ",ax,1,2,3,400,false,0," + status + "\n";
}
const Date kNow = *iso8601::parse("2026-12-16T06:00:00Z");  // a Wednesday

class UsageTilesModelTest : public ::testing::Test {
 protected:
  std::unique_ptr<UsageTilesModel> make() {
    auto model = std::make_unique<UsageTilesModel>(
        file_,
        [this](const fs::path& url, Date now, const std::string& zone) {
          // Counted when the load runs, not when it is requested, so the count stands still until
          // finishLoads.
          ++loads_;
          return UsageTilesModel::load(url, now, zone, UsageTilesModel::kDefaultByteCap);
        },
        executor_, [this](std::function<void()> work) { queued_.push_back(std::move(work)); });
    QObject::connect(model.get(), &UsageTilesModel::changed, [this] { ++published_; });
    return model;
  }
  // Runs the queued background loads, then what they posted to the GUI thread.
  void finishLoads() {
    while (!queued_.empty()) {
      auto work = std::move(queued_.front());
      queued_.pop_front();
      work();
    }
    executor_.drain();
  }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the next stamp or load. Binary mode keeps the file size equal to the text's length, which the
  // cap cases rely on.
  void append(const std::string& text) { std::ofstream(file_, std::ios::app | std::ios::binary) << text; }

  ManualExecutor executor_;
  testing::TempDir dir_{"tarvo-usage"};
  fs::path file_ = dir_.path() / "timings.csv";
  std::deque<std::function<void()>> queued_;
  int loads_ = 0;
  int published_ = 0;
};

TEST_F(UsageTilesModelTest, OneLoadAtATimeAndOnlyWhenTheStampChanges) {
  auto model = make();
  EXPECT_EQ(model->state(), UsageTilesState::loading());
  EXPECT_TRUE(model->refreshIfNeeded(kNow));
  EXPECT_FALSE(model->refreshIfNeeded(kNow));  // one in flight
  EXPECT_TRUE(model->inFlight());
  finishLoads();
  EXPECT_EQ(loads_, 1);
  EXPECT_EQ(model->state(), UsageTilesState::empty());  // no log yet
  EXPECT_FALSE(model->inFlight());
  EXPECT_EQ(published_, 1);

  EXPECT_FALSE(model->refreshIfNeeded(kNow + std::chrono::minutes(1)));  // same file, same day

  append(kHeader + row("ok"));
  EXPECT_TRUE(model->refreshIfNeeded(kNow));
  finishLoads();
  ASSERT_EQ(model->state().which(), UsageTilesState::Case::figures);
  EXPECT_EQ(model->state().stats().captures, 1);

  // A new day changes the stamp although the file did not change.
  EXPECT_TRUE(model->refreshIfNeeded(kNow + std::chrono::hours(24)));
  finishLoads();
  EXPECT_EQ(loads_, 3);

  model->clearLoadedStamp();  // what a start of the home page does
  // Day and file match the third load, so without the cleared stamp this would return false.
  EXPECT_TRUE(model->refreshIfNeeded(kNow + std::chrono::hours(24)));
}

TEST_F(UsageTilesModelTest, LoadFinishingAfterTheModelIsGonePublishesNothing) {
  auto model = make();
  model->refreshIfNeeded(kNow);
  // Destroyed between the request and the load: the queued job still runs the loader, and its
  // result has to be dropped.
  model.reset();
  finishLoads();
  EXPECT_EQ(loads_, 1);
  EXPECT_EQ(published_, 0);
}

TEST_F(UsageTilesModelTest, LoadStates) {
  const std::string counted = kHeader + row("ok") + row("ok");
  struct Case {
    const char* name;
    std::optional<std::string> contents;  // none: no file
    std::uint64_t cap;
    UsageTilesState::Case expected;
    std::string reason;
  };
  // The cap is inclusive: a log of exactly that many bytes is counted, one byte more is hidden.
  // The reason gives the cap in whole units of 1048576 bytes, so a cap smaller than that reads as
  // 0 MB.
  const std::vector<Case> cases = {
      {"missing", std::nullopt, 1024, UsageTilesState::Case::empty, ""},
      {"paste and assistant rows only", kHeader + row("paste") + row("ok;source=mcp:Claude"), 1024,
       UsageTilesState::Case::empty, ""},
      {"exactly the cap", counted, counted.size(), UsageTilesState::Case::figures, ""},
      {"one byte over", counted, counted.size() - 1, UsageTilesState::Case::hidden,
       "timings.csv is over 0 MB"},
      {"over 2 MiB", std::string(2 * 1048576 + 1, 'x'), 2 * 1048576, UsageTilesState::Case::hidden,
       "timings.csv is over 2 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // append() adds to what is there, so the previous case's file has to go first. Removing a
    // missing file is no error.
    fs::remove(file_);
    if (c.contents) append(*c.contents);
    UsageTilesState state = UsageTilesModel::load(file_, kNow, "UTC", c.cap);
    EXPECT_EQ(state.which(), c.expected);
    EXPECT_EQ(state.reason(), c.reason);
  }
  // A folder opens but cannot be read as a file.
  UsageTilesState state = UsageTilesModel::load(dir_.path(), kNow, "UTC", 1024);
  // The path here is the folder, yet the reason says timings.csv: the name is fixed text.
  EXPECT_EQ(state, UsageTilesState::hidden("timings.csv could not be read: Is a directory"));
}

TEST(UsageTextTest, DurationToTheNearestMinute) {
  // Half a minute rounds up, and rounding comes before the split into hours: 119 * 30 = 3570 s is
  // 59.5 minutes, which becomes 60 and reads as 1 hour 0 minutes.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0 minutes"},
      {29, "0 minutes"},
      {30, "1 minute"},
      {60, "1 minute"},
      {90, "2 minutes"},
      {45 * 60, "45 minutes"},
      {119 * 30, "1 hour 0 minutes"},
      {242 * 30, "2 hours 1 minute"},
      {3 * 3600 + 120, "3 hours 2 minutes"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(usage_text::duration(seconds), text) << seconds;
}

TEST(UsageTextTest, DigitGroupingOfTheLocale) {
  EXPECT_EQ(usage_text::grouped(1234567, "en_US"), "1,234,567");
  EXPECT_EQ(usage_text::grouped(1234567, "de_DE"), "1.234.567");
  EXPECT_EQ(usage_text::grouped(999, "en_US"), "999");
}

}  // namespace
}  // namespace tarvo
