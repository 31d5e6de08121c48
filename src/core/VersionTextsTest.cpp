/*
 * Checks the version texts through the overloads that take their input as an argument, so no
 * result depends on the running kernel or the installed bundle.
 */
#include "core/VersionTexts.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// The unchanged cases each break one condition: an uppercase letter or an "x" in the first part,
// or fewer than seven characters before the first dash.
TEST(VersionTexts, ShortBuildIdentifier) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"abc1234", "abc1234"},
      {"abc1234-dirty", "abc1234-dirty"},
      {"abc1234-5-dirty", "abc1234"},
      {"abc1234-dirty-x", "abc1234-dirty"},
      {"ABC1234-dirty", "ABC1234-dirty"},
      {"abcx234-1", "abcx234-1"},
      {"v1.2.3-4-gabc", "v1.2.3-4-gabc"},
      {"abc12-dirty", "abc12-dirty"},
      {"abc1234-", "abc1234"},
      {"no-git-commit", "no-git-commit"},
      {"", ""},
      {"0123456789abcdef0123456789abcdef01234567", "0123456789abcdef0123456789abcdef01234567"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortBuildIdentifier(c.in), c.out) << c.in;
}

TEST(VersionTexts, LabelAndFallbacks) {
  nlohmann::json info = {{"CFBundleShortVersionString", "1.2.0"}, {"TarvoBuildCommit", "abcdef0-dirty"}};
  EXPECT_EQ(versionLabel(info), "Version 1.2.0 (abcdef0-dirty)");
  EXPECT_EQ(versionLabel(std::nullopt), "Version unknown (no-git-commit)");
  EXPECT_EQ(versionLabel(nlohmann::json{{"TarvoBuildCommit", ""}}), "Version unknown (no-git-commit)");
  // An empty version is still a string and is kept, while the number 3 in the next check falls
  // back to "unknown".
  EXPECT_EQ(appVersionString(nlohmann::json{{"CFBundleShortVersionString", ""}}), "");
  EXPECT_EQ(appVersionString(nlohmann::json{{"CFBundleShortVersionString", 3}}), "unknown");
}

TEST(VersionTexts, OsVersionFromKernelRelease) {
  EXPECT_EQ(osVersionFromRelease("6.1.0-18-amd64"), "6.1.0");
  EXPECT_EQ(osVersionFromRelease("5.15"), "5.15.0");
  // Parts are parsed as numbers, so leading zeros vanish.
  EXPECT_EQ(osVersionFromRelease("06.01.2"), "6.1.2");
  EXPECT_EQ(osVersionFromRelease("weird"), "0.0.0");
}

}  // namespace
}  // namespace tarvo
