#pragma once
// The client configuration an assistant is given with its token: it starts the tarvo-mcp bridge
// with the token in the bridge's environment.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// Both values stand as JSON string contents: quotes, backslashes and control characters escaped,
// everything else (spaces, slashes, non-ASCII letters) unchanged. No line feed after the last brace.
// Without a command: kBridgePathPlaceholder.
std::string clientConfigurationSnippet(std::optional<std::string_view> command, std::string_view token);

// A JSON configuration is UTF-8 text: a path whose bytes are not UTF-8 cannot stand in it.
// The snippet then names this placeholder, and the sheet says why.
inline constexpr std::string_view kBridgePathPlaceholder = "/path/to/tarvo-mcp";
inline constexpr std::string_view kBridgePathNotWritable =
    "The name of the folder Tarvo AI is in is not UTF-8 text, so it can't be written into this "
    "configuration. Replace /path/to/tarvo-mcp with the full path of tarvo-mcp in that folder.";

// tarvo-mcp beside `program`; none when that path is not UTF-8 text.
std::optional<std::string> bridgePathBeside(const std::filesystem::path& program);

// The installed tarvo-mcp beside this program (in a build: the build's bin folder), read from
// /proc/self/exe as the bytes it names; none when that cannot be read or the path is not UTF-8.
std::optional<std::string> installedBridgePath();

}  // namespace tarvo
