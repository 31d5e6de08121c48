#pragma once
// How the activity feed words an assistant's rows. It lives with the feed because the feed may not
// depend on the assistant server; the server's rows are only read here.
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

struct MCPActivity {
  // "Sent a picture of <app> to <assistant>" for a status "ok;source=mcp:<assistant>;tool=
  // tarvo_window_image" with a non-empty assistant name; none for any other status.
  static std::optional<std::string> windowPictureText(std::string_view status, std::string_view app);

  enum class Outcome { answered, busy, failed, refused };
  struct Line {
    Outcome outcome;
    std::string text;
    bool operator==(const Line&) const = default;
  };
  // One line naming the assistant, what it asked for and how that ended: "<assistant> read the
  // screen", "<assistant> couldn't read the screen in time", "Refused an assistant — it isn't
  // approved", … From a status "ok", "busy" or "error:<detail>" + ";source=mcp:<assistant>;tool=
  // <tool>", or "refused:<reason>;source=mcp:<assistant>", each name non-empty; none for any other.
  static std::optional<Line> line(std::string_view status);
};

}  // namespace tarvo
