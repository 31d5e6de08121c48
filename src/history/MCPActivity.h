#pragma once
// How the activity feed words an assistant's rows. It lives with the feed because the feed may not
// depend on the assistant server; the server's rows are only read here.
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

struct MCPActivity {
  // An answered call, from a status "ok;source=mcp:<assistant>;tool=<tool>" with both names
  // non-empty; none for any other status (refusals, errors, busy, captures).
  struct Call {
    std::string assistant;
    std::string tool;
    bool operator==(const Call&) const = default;
  };
  static std::optional<Call> answeredCall(std::string_view status);

  // "Sent a picture of <app> to <assistant>" for a status "ok;source=mcp:<assistant>;tool=
  // tarvo_window_image" with a non-empty assistant name; none for any other status.
  static std::optional<std::string> windowPictureText(std::string_view status, std::string_view app);
  // One line for an answered call: "<assistant> connected", "<assistant> read the screen", …;
  // "<assistant> called <tool>" for a tool without words of its own.
  static std::string callText(const Call& call);
};

}  // namespace tarvo
