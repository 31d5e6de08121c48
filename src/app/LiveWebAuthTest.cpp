/*
 * Checks startPageAllowed against a relay base URL that the test writes to an Info.json in a
 * temporary folder, set as the bundle's resources directory.
 */
#include "app/LiveWebAuth.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/bundle/Bundle.h"
#include "support/testing/TempDir.h"

namespace tarvo {
namespace {

void writeInfo(const std::filesystem::path& dir, const std::string& relayBase) {
  // The unnamed stream closes at the end of the statement, so the file is complete before it is
  // read. The base goes in without JSON escaping.
  std::ofstream(dir / "Info.json") << R"({"TarvoRelayBaseURL": ")" << relayBase << R"("})";
}

TEST(LiveWebAuth, StartPagesMustBeOnTheRelayOverHttps) {
  testing::TempDir dir;
  bundle::setResourcesDirectoryForTests(dir.path());
  writeInfo(dir.path(), "https://relay.example.com/api/");
  struct Case {
    const char* url;
    bool allowed;
  };
  // Of the base URL only the host has to match, in any letter case: the second URL passes without
  // the /api/ path. A host that merely starts with the relay's name, or a query that contains it,
  // does not pass.
  const Case cases[] = {
      {"https://relay.example.com/api/v1/auth/google/start", true},
      {"https://RELAY.example.com/v1/auth/apple/start", true},
      {"http://relay.example.com/v1/auth/google/start", false},
      {"https://user:pw@relay.example.com/v1/auth/google/start", false},
      {"https://user@relay.example.com/v1/auth/google/start", false},
      {"https://relay.example.com.evil.test/v1/auth/google/start", false},
      {"https://evil.test/?relay.example.com", false},
      {"relay.example.com/v1/auth/google/start", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(startPageAllowed(c.url), c.allowed) << c.url;

  // Without a usable relay base URL nothing passes.
  for (const char* base : {"", "http://relay.example.com/"}) {
    writeInfo(dir.path(), base);
    EXPECT_FALSE(startPageAllowed("https://relay.example.com/v1/auth/google/start")) << base;
  }
  // Undoes the override, which would otherwise still name this test's folder when later tests run.
  bundle::setResourcesDirectoryForTests({});
}

}  // namespace
}  // namespace tarvo
