#include "ui/settings/ClientConfigurationSnippet.h"

#include <cstdio>

#include <QCoreApplication>

namespace tarvo {
namespace {

std::string jsonContents(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[7];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace

std::string clientConfigurationSnippet(std::string_view command, std::string_view token) {
  return "{\n"
         "  \"mcpServers\": {\n"
         "    \"tarvo\": {\n"
         "      \"command\": \"" +
         jsonContents(command) +
         "\",\n"
         "      \"env\": { \"TARVO_TOKEN\": \"" +
         jsonContents(token) +
         "\" }\n"
         "    }\n"
         "  }\n"
         "}";
}

std::string installedBridgePath() {
  return (QCoreApplication::applicationDirPath() + QStringLiteral("/tarvo-mcp")).toStdString();
}

}  // namespace tarvo
