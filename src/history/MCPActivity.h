#pragma once
// How the activity feed words an assistant's window-picture row. It lives with the feed because
// the feed may not depend on the assistant server; the server's rows are only read here.
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

struct MCPActivity {
  // "Sent a picture of <app> to <assistant>" for a status "ok;source=mcp:<assistant>;tool=
  // tarvo_window_image" with a non-empty assistant name; none for any other status.
  static std::optional<std::string> windowPictureText(std::string_view status, std::string_view app);
};

}  // namespace tarvo
