/*
 * Pins down, character for character, the JSON text meant for an MCP client and the path of the
 * bridge program that goes into it. The cases cover the escaping of the command, how the bridge
 * path follows from a program's own path, and the placeholder used when there is no path. They
 * compare text and parse no JSON, so a change of spacing or key order fails them too.
 */
#include "ui/settings/ClientConfigurationSnippet.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(ClientConfigurationSnippetTest, ExactTextWithThePathAsItStands) {
  EXPECT_EQ(clientConfigurationSnippet("/opt/Tarvo AI/bin/tarvo-mcp", "aZ09-_tok"),
            "{\n"
            "  \"mcpServers\": {\n"
            "    \"tarvo\": {\n"
            "      \"command\": \"/opt/Tarvo AI/bin/tarvo-mcp\",\n"
            "      \"env\": { \"TARVO_TOKEN\": \"aZ09-_tok\" }\n"
            "    }\n"
            "  }\n"
            "}");
}

TEST(ClientConfigurationSnippetTest, QuotesBackslashesAndControlCharactersAreEscaped) {
  struct Case {
    std::string command;
    std::string written;
  };
  const Case cases[] = {
      {"/a\"b", "/a\\\"b"},
      {"C:\\x", "C:\\\\x"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {std::string("a\x01z\x1f", 4), "a\\u0001z\\u001f"},
      {"/home/jürgen/täst", "/home/jürgen/täst"},
  };
  for (const Case& c : cases) {
    const std::string snippet = clientConfigurationSnippet(c.command, "t");
    EXPECT_NE(snippet.find("\"command\": \"" + c.written + "\",\n"), std::string::npos) << snippet;
  }
}

TEST(ClientConfigurationSnippetTest, TheBridgeBesideAProgramIsItsRealPathOrNoneWhenNotUTF8) {
  struct Case {
    std::string program;
    std::optional<std::string> bridge;
  };
  // The file name is replaced and the directory kept, so the " (deleted)" that Linux adds to the
  // path of a removed executable goes too. In the last row \xc3 opens a two-byte sequence that the
  // slash cannot complete.
  const Case cases[] = {
      {"/opt/Tarvo AI/bin/tarvo-ai", "/opt/Tarvo AI/bin/tarvo-mcp"},
      {"/home/jürgen/bin/tarvo-ai", "/home/jürgen/bin/tarvo-mcp"},
      {"/usr/bin/tarvo-ai (deleted)", "/usr/bin/tarvo-mcp"},
      {"/home/j\xfcrgen/bin/tarvo-ai", std::nullopt},  // Latin-1: no JSON text names it
      {"/tmp/\xc3/tarvo-ai", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(bridgePathBeside(c.program), c.bridge) << c.program;
}

TEST(ClientConfigurationSnippetTest, APathItCannotCarryIsAPlaceholder) {
  const std::string snippet = clientConfigurationSnippet(std::nullopt, "t");
  EXPECT_NE(snippet.find("\"command\": \"/path/to/tarvo-mcp\",\n"), std::string::npos) << snippet;
  // Ties the two constants together: the message has to quote the very placeholder the snippet
  // contains.
  EXPECT_NE(std::string(kBridgePathNotWritable).find(kBridgePathPlaceholder), std::string::npos);
}

}  // namespace
}  // namespace tarvo
