#pragma once
// The client configuration an assistant is given with its token: it starts the tarvo-mcp bridge
// with the token in the bridge's environment.
#include <string>
#include <string_view>

namespace tarvo {

// Both values stand as JSON string contents: quotes, backslashes and control characters escaped,
// everything else (spaces, slashes, non-ASCII letters) unchanged. No line feed after the last brace.
std::string clientConfigurationSnippet(std::string_view command, std::string_view token);

// The installed tarvo-mcp beside this program (in a build: the build's bin folder).
std::string installedBridgePath();

}  // namespace tarvo
