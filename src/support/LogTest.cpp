/*
 * Tests the log in three parts: how a selection becomes a mask, what reaches the sink, and how an
 * exception in flight is named. The mask and the sink are global to the process, so LogTest
 * installs a recording sink before each of its tests and puts both back afterwards. The other
 * tests touch neither and need no fixture.
 */
#include "support/Log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo::log {
namespace {

// Read before any test runs: nothing in the process has turned a category on.
const Mask kAtStart = enabledCategories();

struct Line {
  Category category;
  std::string message;
};

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The view is copied into a string, because the composed message is gone once the log
    // statement ends.
    setSink([this](Category c, std::string_view m) { lines.push_back({c, std::string(m)}); });
  }
  void TearDown() override {
    setEnabledCategories(0);
    // The sink captures this fixture, so it must be gone before the fixture is destroyed.
    setSink({});
  }
  std::vector<Line> lines;
};

TEST(LogSelection, ParsesTarvoLog) {
  // Written out instead of derived from the names, so the folder match is checked against an
  // independent list. A new platform category has to be added here.
  const Mask platform =
      bit(Category::platform_ax) | bit(Category::platform_chrome) | bit(Category::platform_executor) |
      bit(Category::platform_fileevents) | bit(Category::platform_hotkeys) | bit(Category::platform_keys) |
      bit(Category::platform_loginitem) | bit(Category::platform_pasteboard) | bit(Category::platform_prefs) |
      bit(Category::platform_screen) | bit(Category::platform_secrets) | bit(Category::platform_statusitem) |
      bit(Category::platform_workspace);
  struct Case {
    std::string_view in;
    Mask out;
  } cases[] = {
      {"", 0},
      {"capture", bit(Category::capture)},
      {"capture,relay", bit(Category::capture) | bit(Category::relay)},
      {" relay ;  account\thistory ", bit(Category::relay) | bit(Category::account) | bit(Category::history)},
      {"tarvo.migration", bit(Category::migration)},
      {"platform.ax", bit(Category::platform_ax)},
      {"platform", platform},
      {"tarvo.platform.*", platform},
      {"*", kAll},
      {"all", kAll},
      {"tarvo.*", kAll},
      {"relay,,nonsense,capturex,plat", bit(Category::relay)},
      {"Relay", 0},  // names are lower case, as Qt's rules spell them
  };
  // "capturex" and "plat" select nothing, since a match must end at a dot or at the end of the
  // name; the valid "relay" beside them still counts.
  for (const auto& c : cases) EXPECT_EQ(parseSelection(c.in), c.out) << c.in;
}

TEST(LogSelection, EveryCategoryHasItsOwnName) {
  for (std::size_t i = 0; i < kCategoryCount; ++i) {
    const auto c = static_cast<Category>(i);
    EXPECT_TRUE(nameOf(c).starts_with("tarvo.")) << i;
    // Equality with a single bit also catches a name used twice, or one that is the folder of
    // another: either would select more than one category.
    EXPECT_EQ(parseSelection(nameOf(c)), bit(c)) << nameOf(c);
  }
}

TEST_F(LogTest, EverythingIsOffByDefault) {
  // The current mask would prove nothing here, as an earlier TearDown may have cleared it.
  EXPECT_EQ(kAtStart, 0u);
  int evaluated = 0;
  auto costly = [&] {
    ++evaluated;
    return "part";
  };
  // The macro puts its arguments inside the check, so costly must not run while relay is off.
  TARVO_LOG(relay, "failed: ", costly());
  EXPECT_EQ(evaluated, 0);
  EXPECT_TRUE(lines.empty());
}

TEST_F(LogTest, AnEnabledCategoryReachesTheSinkAndNoOther) {
  setEnabledCategories(parseSelection("relay"));
  TARVO_LOG(relay, "curl code ", 28, ", ", 3.5, " s");
  TARVO_LOG(capture, "not this");
  // Stops the test here if no line came, before lines[0] is read.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].category, Category::relay);
  EXPECT_EQ(lines[0].message, "curl code 28, 3.5 s");
}

TEST(LogExceptions, NameTheTypeAndNotTheMessage) {
  try {
    throw std::runtime_error("token=abc123");
  } catch (...) {
    // Exact equality fails if any of the message is added to the type.
    EXPECT_EQ(currentExceptionType(), "std::runtime_error");
  }
  // The handler has ended, so no exception is current any more.
  EXPECT_EQ(currentExceptionType(), "no exception");
}

}  // namespace
}  // namespace tarvo::log
