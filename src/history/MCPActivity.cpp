#include "history/MCPActivity.h"

namespace tarvo {

std::optional<MCPActivity::Call> MCPActivity::answeredCall(std::string_view status) {
  constexpr std::string_view kStart = "ok;source=mcp:";
  constexpr std::string_view kTool = ";tool=";
  if (!status.starts_with(kStart)) return std::nullopt;
  status.remove_prefix(kStart.size());
  const std::size_t tool = status.rfind(kTool);
  if (tool == std::string_view::npos || tool == 0 || tool + kTool.size() == status.size())
    return std::nullopt;
  return Call{std::string(status.substr(0, tool)), std::string(status.substr(tool + kTool.size()))};
}

std::optional<std::string> MCPActivity::windowPictureText(std::string_view status, std::string_view app) {
  const std::optional<Call> call = answeredCall(status);
  if (!call || call->tool != "tarvo_window_image") return std::nullopt;
  return "Sent a picture of " + std::string(app) + " to " + call->assistant;
}

std::string MCPActivity::callText(const Call& call) {
  struct Words {
    std::string_view tool, words;
  };
  static constexpr Words kWords[] = {
      {"initialize", "connected"},
      {"tools/list", "listed Tarvo's tools"},
      {"tarvo_capture", "read the screen"},
      {"tarvo_recent", "read recent captures"},
      {"tarvo_status", "checked Tarvo's status"},
  };
  for (const Words& w : kWords)
    if (w.tool == call.tool) return call.assistant + " " + std::string(w.words);
  return call.assistant + " called " + call.tool;
}

}  // namespace tarvo
