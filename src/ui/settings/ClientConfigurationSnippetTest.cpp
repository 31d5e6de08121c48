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

}  // namespace
}  // namespace tarvo
