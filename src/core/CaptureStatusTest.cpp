/*
 * Checks the text forms of capture statuses, capture paths and Chrome readiness states, mostly by
 * running tables of inputs through the conversions. The status and path tests are pure value
 * checks. The readiness tests also go through real preferences, so their fixture moves HOME to a
 * temporary directory first and puts it back afterwards.
 */
#include "core/CaptureStatus.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/Capture.h"
#include "core/ChromeReadinessState.h"
#include "platform/prefs/Preferences.h"

namespace tarvo {
namespace {

struct StatusCase {
  CaptureStatus status;
  std::string text;
  int severity;
};

// Pairs a status with its exact text and rank. The rows include empty payloads and a payload that
// itself begins with "error:", where a careless parser would lose or strip too much.
const std::vector<StatusCase>& statusTable() {
  static const std::vector<StatusCase> table = {
      {CaptureStatus::ok(), "ok", 0},
      {CaptureStatus::okFallbackHeader(), "ok-fallbackheader", 1},
      {CaptureStatus::okTruncatedHeader(), "ok-truncatedheader", 2},
      {CaptureStatus::fallback(), "fallback", 3},
      {CaptureStatus::fallbackChrome("js-disabled"), "fallback:chrome-js-disabled", 3},
      {CaptureStatus::fallbackChrome(""), "fallback:chrome-", 3},
      {CaptureStatus::error("nocapture"), "error:nocapture", 4},
      {CaptureStatus::error(""), "error:", 4},
      {CaptureStatus::error("error:x,\"y\""), "error:error:x,\"y\"", 4},
      {CaptureStatus::busy(), "busy", 5},
  };
  return table;
}

TEST(CaptureStatusTest, TextsSeveritiesAndRoundTrips) {
  for (const auto& c : statusTable()) {
    // Names the failing row in the test output, since the rows share the same assertions.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.status.statusString(), c.text);
    EXPECT_EQ(c.status.severity(), c.severity);
    auto parsed = CaptureStatus::fromStatusString(c.text);
    // Stops the test here on a failed parse, because the next lines dereference the optional.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, c.status);
    EXPECT_EQ(parsed->statusString(), c.text);
  }
}

// Covers the edges of parsing: plain texts must match whole, with no trimming or case folding,
// while a prefix accepts whatever follows it. So "ok;source=mcp:Claude;tool=tarvo_status" gives
// none, yet the same kind of suffix after "error:timeout" becomes part of the payload.
TEST(CaptureStatusTest, ParsesPrefixesLiterally) {
  struct Case {
    std::string text;
    std::optional<CaptureStatus> expected;
  };
  const std::vector<Case> cases = {
      {"fallback", CaptureStatus::fallback()},
      {"fallback:chrome-", CaptureStatus::fallbackChrome("")},
      {"fallback:chrome-timeout", CaptureStatus::fallbackChrome("timeout")},
      {"error:error:timeout", CaptureStatus::error("error:timeout")},
      {"error:timeout;source=mcp:Claude;tool=tarvo_capture",
       CaptureStatus::error("timeout;source=mcp:Claude;tool=tarvo_capture")},
      {"fallback:chrome", std::nullopt},
      {"fallback:", std::nullopt},
      {"OK", std::nullopt},
      {" ok", std::nullopt},
      {"ok ", std::nullopt},
      {"Busy", std::nullopt},
      {"paste", std::nullopt},
      {"paste:nocapture", std::nullopt},
      {"ok;source=mcp:Claude;tool=tarvo_status", std::nullopt},
      {"refused:burst;source=mcp:unknown", std::nullopt},
      {"", std::nullopt},
      {"Error:x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CaptureStatus::fromStatusString(c.text), c.expected);
  }
}

// Kind and payload both count: error("a") differs from fallbackChrome("a"), and plain fallback
// differs from a Chrome fallback with an empty reason even though both payloads are empty.
TEST(CaptureStatusTest, EqualityComparesPayloads) {
  EXPECT_EQ(CaptureStatus::error("a"), CaptureStatus::error("a"));
  EXPECT_NE(CaptureStatus::error("a"), CaptureStatus::error("b"));
  EXPECT_NE(CaptureStatus::error("a"), CaptureStatus::fallbackChrome("a"));
  EXPECT_NE(CaptureStatus::fallback(), CaptureStatus::fallbackChrome(""));
}

TEST(CapturePathTest, RawTextsAreExact) {
  const std::vector<std::pair<CapturePath, std::string>> table = {
      {CapturePath::ax, "ax"}, {CapturePath::chrome, "chrome"}, {CapturePath::screenshot, "screenshot"}};
  for (const auto& [path, raw] : table) {
    EXPECT_EQ(rawValue(path), raw);
    EXPECT_EQ(capturePathFromRawValue(raw), path);
  }
  // Near misses in case or spacing, and the empty text, must not be taken for a path.
  for (std::string raw : {"AX", "", "Chrome", " ax", "screenshot "}) {
    EXPECT_EQ(capturePathFromRawValue(raw), std::nullopt) << raw;
  }
  EXPECT_EQ(displayLabel(CapturePath::ax), "Text");
  EXPECT_EQ(displayLabel(CapturePath::chrome), "Chrome");
  EXPECT_EQ(displayLabel(CapturePath::screenshot), "Screenshot");
}

// Gives a test its own empty home directory, so stored preferences neither leak between tests nor
// touch the user's own.
class ChromeReadinessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs and neighbouring tests apart.
    home_ = std::filesystem::temp_directory_path() /
            ("chrome-readiness-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left, so the test starts with
    // nothing stored.
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("HOME")) oldHome_ = old;
    ::setenv("HOME", home_.c_str(), 1);
    // Fetched after HOME is changed, because the preferences file is expected under the temporary
    // home.
    prefs_ = Preferences::domain(kAppDomain);
  }
  void TearDown() override {
    ::setenv("HOME", oldHome_.c_str(), 1);
    std::filesystem::remove_all(home_);
  }
  std::filesystem::path home_;
  std::string oldHome_;
  // The application's preferences file under the temporary home.
  std::shared_ptr<PreferenceDomain> prefs_;
};

// Wrong case, empty text, a number and a boolean must load as notChecked, just as a missing key
// does.
TEST_F(ChromeReadinessTest, LoadsOnlyTheExactTexts) {
  struct Case {
    nlohmann::json stored;
    ChromeReadinessState expected;
  };
  const std::vector<Case> cases = {
      {"ready", ChromeReadinessState::ready},           {"notSetUp", ChromeReadinessState::notSetUp},
      {"notChecked", ChromeReadinessState::notChecked}, {"Ready", ChromeReadinessState::notChecked},
      {"", ChromeReadinessState::notChecked},           {3, ChromeReadinessState::notChecked},
      {true, ChromeReadinessState::notChecked},
  };
  // Has to come before the loop, which leaves a value stored.
  EXPECT_EQ(loadChromeReadinessState(*prefs_), ChromeReadinessState::notChecked);  // nothing stored
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.dump());
    // The write goes through a newly fetched domain and the load through prefs_, so a case passes
    // only if prefs_ sees that write.
    ASSERT_TRUE(Preferences::domain(kAppDomain)->set(kChromeReadinessStateKey, c.stored));
    EXPECT_EQ(loadChromeReadinessState(*prefs_), c.expected);
  }
}

TEST_F(ChromeReadinessTest, SaveStoresTheRawText) {
  // notChecked comes last so that its text is what is still stored for the check after the loop.
  for (auto state :
       {ChromeReadinessState::ready, ChromeReadinessState::notSetUp, ChromeReadinessState::notChecked}) {
    saveChromeReadinessState(*prefs_, state);
    // Reads the key directly as well, so a save and a load that shared the same mistake would not
    // pass.
    EXPECT_EQ(Preferences::domain(kAppDomain)->string(kChromeReadinessStateKey),
              std::string(rawValue(state)));
    EXPECT_EQ(loadChromeReadinessState(*prefs_), state);
  }
  // Saving notChecked keeps the key with its text rather than removing it.
  EXPECT_EQ(Preferences::domain(kAppDomain)->value(kChromeReadinessStateKey), nlohmann::json("notChecked"));
  EXPECT_EQ(chromeReadinessStateFromRawValue("notSetUp"), ChromeReadinessState::notSetUp);
  EXPECT_EQ(chromeReadinessStateFromRawValue("notsetup"), std::nullopt);
}

}  // namespace
}  // namespace tarvo
