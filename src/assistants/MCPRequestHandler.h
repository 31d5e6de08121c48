#pragma once
// One request line from the assistant socket in, at most one reply line out: parse, authorise by
// token and master switch, refuse (row, burst gate) or record the call and dispatch, including the
// four tools. Everything outside goes through the MCPRequestContext; no state is kept between lines.
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistants/MCPProtocol.h"
#include "assistants/MCPRequestContext.h"
#include "support/Types.h"

namespace tarvo {

// Counts recent refusals; trips on the sixth within 60 s, counting only since the last trip.
class MCPRefusalBurstGate {
 public:
  static constexpr double kWindowSeconds = 60;
  static constexpr std::size_t kThreshold = 5;

  bool recordAndCheck(Date now);

 private:
  std::mutex lock_;
  std::vector<Date> timestamps_;  // oldest first
};

namespace mcp_text {
inline constexpr std::string_view kUnknownTool = "Unknown tool";
inline constexpr std::string_view kCaptureTimedOut =
    "Tarvo AI timed out reading this screen. Try again in a moment.";
inline constexpr std::string_view kBusy =
    "Tarvo is already handling another capture \u2014 try again in a moment";
inline constexpr std::string_view kCouldNotCapture = "Could not capture the screen";
inline constexpr std::string_view kNothingToCapture = "Nothing else to capture right now";
inline constexpr std::string_view kCouldNotDescribe = "Could not describe the capture";
inline constexpr std::string_view kNoScreenRecording =
    "Couldn't take a picture of this window. Screen Recording is off.";
inline constexpr std::string_view kCaptureNotFrontmost =
    "That capture is not from the window the user was just in";
inline constexpr std::string_view kUnknownCapture = "No recent capture has that capture_id";
inline constexpr std::string_view kUnapprovedApp = "unapproved assistant";
// The framing model the relay request names.
inline constexpr std::string_view kFramingModel = "gpt-4.1-mini";
}  // namespace mcp_text

struct MCPRequestHandler {
  // The reply bytes, or none when no reply is to be sent. Never throws.
  static std::optional<std::string> handle(std::string_view line, const MCPRequestContext& context);

  // "tools/call" for an approved assistant whose call time is recorded already.
  static std::optional<std::string> callTool(const MCPRequestLine& line, const AssistantGrant& grant,
                                             const MCPRequestContext& context);
  static std::optional<std::string> windowImageTool(const MCPRequestLine& line, const Json& arguments,
                                                    const AssistantGrant& grant,
                                                    const MCPRequestContext& context);

  // The status word and message a failed capture is answered with.
  static std::string_view captureStatusWord(const MCPCaptureError& error);
  static std::string_view captureMessage(const MCPCaptureError& error);
  static std::string windowPictureMessage(WindowPictureError error);
};

}  // namespace tarvo
