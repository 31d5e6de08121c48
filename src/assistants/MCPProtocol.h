#pragma once
// The assistant socket's JSON-RPC 2.0 wire: request lines, reply objects, error kinds and the
// fixed results of "initialize", "ping" and "tools/list".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvo {

using Json = nlohmann::json;

// A request's "id" as it arrived: its JSON text, byte for byte, so that replies echo it unchanged
// (a parsed number beyond 64 bits would come back as a rounded floating-point number).
struct MCPId {
  std::string json;

  bool operator==(const MCPId&) const = default;
};

// One parsed request line.
struct MCPRequestLine {
  // The value under "id" whenever that key is present, whatever its type; none for a notification.
  std::optional<MCPId> id;
  std::string method;
  // Always an object: "params" when it is one, else empty.
  Json params = Json::object();
  // "veskToken" when it is a string.
  std::optional<std::string> veskToken;

  // None when the line is not a request: not JSON, not an object, "method" missing or not a
  // string, or nested deeper than `kMaxNestingDepth`.
  static std::optional<MCPRequestLine> parse(std::string_view line);

  // Deeper lines are not requests, so that no line can exhaust the stack.
  static constexpr int kMaxNestingDepth = 512;
};

enum class MCPErrorKind { parseError, invalidRequest, methodNotFound, notApproved };

std::int32_t errorCode(MCPErrorKind kind);

namespace mcp_text {
inline constexpr std::string_view kInvalidRequest = "Invalid JSON-RPC request";
inline constexpr std::string_view kUnknownMethod = "Unknown method";
inline constexpr std::string_view kNotApproved =
    "Not approved. Open Tarvo AI \u25B8 Settings \u25B8 Assistants to approve this assistant.";
}  // namespace mcp_text

// Reply lines: compact JSON without the final line feed; none when the reply cannot be written.
struct MCPReply {
  // No id writes null.
  static std::optional<std::string> result(const std::optional<MCPId>& id, const Json& result);
  static std::optional<std::string> error(const std::optional<MCPId>& id, MCPErrorKind kind,
                                          std::string_view message);
};

struct MCPProtocol {
  static constexpr std::string_view kProtocolVersion = "2024-11-05";
  static constexpr std::string_view kCaptureTool = "tarvo_capture";
  static constexpr std::string_view kRecentTool = "tarvo_recent";
  static constexpr std::string_view kStatusTool = "tarvo_status";
  static constexpr std::string_view kWindowImageTool = "tarvo_window_image";

  static Json initializeResult();
  static Json toolsListResult(bool includeWindowPicture);
  // Capture, recent and status entries, in that order.
  static Json baseToolEntries();
  static const Json& windowImageToolEntry();
  static const std::string& captureToolDescription();
  static const std::string& recentToolDescription();
  // 0 capture, 1 recent, 2 status, 3 window image, 4 anything else.
  static int toolIndex(std::string_view name);
};

}  // namespace tarvo
