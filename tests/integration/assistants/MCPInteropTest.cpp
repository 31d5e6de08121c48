// The official MCP TypeScript SDK's stdio client starts tarvo-mcp against the real assistant
// server running in this process, and must see a well-formed server: initialize, tools, two tool
// calls, ping, and a refusal for a token nobody approved.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "MCPTestServer.h"
#include "support/Paths.h"

namespace tarvo::testing {
namespace {

using Json = nlohmann::json;

class MCPInteropTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sdkError_ = ensureMCPSDK(buildDir() / "mcp-sdk"); }
  static inline std::string sdkError_;
};

TEST_F(MCPInteropTest, OfficialClientTalksToTheServerThroughTheBridge) {
  ASSERT_TRUE(sdkError_.empty()) << sdkError_;
  ASSERT_TRUE(std::filesystem::exists(bridgePath())) << bridgePath() << " (build the tarvo-mcp target)";
  MCPTestServer server;
  ASSERT_TRUE(server.serving());

  const auto run = runInteropScript(server.socketPath(), server.token(), "protocol");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find(server.token()), std::string::npos) << "the token never shows in any output";

  const Json seen = scriptReport(run.output);
  ASSERT_TRUE(seen.is_object()) << run.output;

  EXPECT_EQ(seen["serverVersion"], (Json{{"name", "tarvo"}, {"version", "1"}}));
  EXPECT_EQ(seen["capabilities"], (Json{{"tools", Json::object()}}));
  EXPECT_EQ(seen["tools"], (Json{"tarvo_capture", "tarvo_recent", "tarvo_status", "tarvo_window_image"}));

  const Json& status = seen["status"];
  EXPECT_EQ(status["content"], Json::parse(R"([{"type":"text","text":"Tarvo status"}])"));
  EXPECT_EQ(status["hotkey"], "Super+'");
  EXPECT_EQ(status["accessibilityGranted"], true);
  EXPECT_EQ(status["savingEnabled"], true);
  EXPECT_EQ(status["model"], "gpt-4.1-mini");

  const Json& recent = seen["recent"];
  ASSERT_EQ(recent["captures"].size(), 1u) << recent.dump();
  EXPECT_EQ(recent["captures"][0]["header"], "# Mousepad \u2014 notes");
  EXPECT_EQ(recent["captures"][0]["text"], "Shopping list");
  EXPECT_EQ(recent["captures"][0]["app"], "Mousepad");
  ASSERT_EQ(recent["content"].size(), 1u);
  EXPECT_EQ(recent["content"][0]["text"].get<std::string>().rfind(
                "# Mousepad \u2014 notes\nShopping list\ncapture_id: ", 0),
            0u);

  EXPECT_EQ(seen["ping"], Json::object());

  const Json& refused = seen["refused"];
  EXPECT_EQ(refused["connected"], false);
  EXPECT_EQ(refused["code"], -32001);
  EXPECT_NE(refused["message"].get<std::string>().find("Not approved."), std::string::npos) << refused.dump();

  // The approved calls left their rows; the refusal left one naming nobody.
  const auto log = paths::readFile(TimingRow::timingsFile()).value_or("");
  EXPECT_NE(log.find("ok;source=mcp:Interop;tool=initialize"), std::string::npos) << log;
  EXPECT_NE(log.find("ok;source=mcp:Interop;tool=tarvo_status"), std::string::npos);
  EXPECT_NE(log.find("ok;source=mcp:Interop;tool=tarvo_recent"), std::string::npos);
  EXPECT_NE(log.find("refused:unapproved;source=mcp:unknown"), std::string::npos);
}

}  // namespace
}  // namespace tarvo::testing
