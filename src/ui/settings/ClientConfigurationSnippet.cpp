/*
 * Builds the JSON text a client needs to start the bridge, and finds the bridge's path from the
 * running program. The path functions give no value when the path can't be read or isn't UTF-8,
 * and the snippet then takes the placeholder. Both inserted values pass through jsonContents, so
 * neither can break out of its string.
 */
#include "ui/settings/ClientConfigurationSnippet.h"

#include <cstdio>
#include <system_error>

#include "support/Text.h"

namespace tarvo {
namespace {

// Gives the contents only, without the surrounding quotes: a"b becomes a\"b.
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
        // The cast matters where char is signed: the bytes of a non-ASCII letter would be
        // negative, pass as less than 0x20 and be escaped.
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

std::string clientConfigurationSnippet(std::optional<std::string_view> command, std::string_view token) {
  return "{\n"
         "  \"mcpServers\": {\n"
         "    \"tarvo\": {\n"
         "      \"command\": \"" +
         jsonContents(command.value_or(kBridgePathPlaceholder)) +
         "\",\n"
         "      \"env\": { \"TARVO_TOKEN\": \"" +
         jsonContents(token) +
         "\" }\n"
         "    }\n"
         "  }\n"
         "}";
}

std::optional<std::string> bridgePathBeside(const std::filesystem::path& program) {
  // Replaces the last path component: /opt/x/bin/tarvo gives /opt/x/bin/tarvo-mcp. Whether that
  // file exists isn't checked.
  std::string path = (program.parent_path() / "tarvo-mcp").string();
  if (!text::isValidUtf8(path)) return std::nullopt;
  return path;
}

// Not QCoreApplication::applicationDirPath: it gives an empty folder for a name that is not UTF-8.
std::optional<std::string> installedBridgePath() {
  std::error_code ec;
  // The error_code form reports a failed read through ec instead of throwing.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !program.is_absolute()) return std::nullopt;
  return bridgePathBeside(program);
}

}  // namespace tarvo
