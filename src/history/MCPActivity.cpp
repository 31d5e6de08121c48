#include "history/MCPActivity.h"

namespace tarvo {

std::optional<std::string> MCPActivity::windowPictureText(std::string_view status, std::string_view app) {
  constexpr std::string_view kOk = "ok";
  constexpr std::string_view kSource = ";source=mcp:";
  constexpr std::string_view kTool = ";tool=tarvo_window_image";
  if (!status.starts_with(kOk) || !status.ends_with(kTool)) return std::nullopt;
  const std::size_t source = status.find(kSource);
  if (source != kOk.size()) return std::nullopt;
  const std::size_t nameStart = source + kSource.size();
  const std::size_t toolStart = status.size() - kTool.size();
  if (toolStart <= nameStart) return std::nullopt;
  const std::string_view assistant = status.substr(nameStart, toolStart - nameStart);
  return "Sent a picture of " + std::string(app) + " to " + std::string(assistant);
}

}  // namespace tarvo
