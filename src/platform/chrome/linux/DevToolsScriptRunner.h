#pragma once
// Runs the product's Chrome scripts through Chrome's DevTools endpoint on 127.0.0.1: the tab list
// over HTTP (/json/list), then Runtime.evaluate over the chosen tab's WebSocket. Chrome opens the
// endpoint only when started with --remote-debugging-port; this runner never starts Chrome.
// Everything Chrome sends is untrusted: sizes are capped and text is made valid UTF-8.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/chrome/ScriptRunner.h"

namespace tarvo::chrome {

class DevToolsScriptRunner final : public ScriptRunner {
 public:
  static constexpr std::uint16_t kDefaultPort = 9222;
  static constexpr const char* kPortVariable = "TARVO_CHROME_DEBUG_PORT";

  struct Options {
    std::uint16_t port = kDefaultPort;
    // The focused window's title; none when there is no focused window.
    std::function<std::optional<std::string>()> focusedWindowTitle;
    // The title of process `pid`'s front-most window in the stacking order; none when it has none.
    std::function<std::optional<std::string>(int pid)> frontWindowTitle;
    // Whether a Chrome or Chromium process of this user runs.
    std::function<bool()> chromeRunning;
  };

  // Port from the environment, the windows from X11, Chrome processes from /proc.
  static Options defaultOptions();
  explicit DevToolsScriptRunner(Options options = defaultOptions());

  using ScriptRunner::run;
  ScriptResult run(std::string_view source, Seconds bound, std::optional<int> frontWindowOwner) override;

  // ---- the pieces, public for tests ----

  // TARVO_CHROME_DEBUG_PORT when it holds a port number (1-65535), else 9222.
  static std::uint16_t portFrom(const char* value);

  struct PageTarget {
    std::string title;
    std::string url;
    std::string webSocketPath;  // "/devtools/page/<id>"
    bool operator==(const PageTarget&) const = default;
  };
  // The page targets of a /json/list answer, in Chrome's order; malformed entries are skipped.
  static std::vector<PageTarget> pageTargets(std::string_view listJson);
  // Indexes of the targets that best match the window title (a Chrome window is titled
  // "<tab title> - <browser name>"); every target when none matches or there is no title.
  static std::vector<std::size_t> candidates(const std::vector<PageTarget>& targets,
                                             const std::optional<std::string>& windowTitle);

  // What one Runtime.evaluate answer means: the result as text (none when it has no text value,
  // as for undefined, null, objects or a thrown exception), or an error.
  using Evaluation = std::variant<std::optional<std::string>, ScriptError>;
  static std::optional<Evaluation> evaluation(std::string_view message, std::int64_t id);

  // JSON text with every lone UTF-16 surrogate escape replaced by \ufffd (a JSON parser refuses them).
  static std::string repairSurrogateEscapes(std::string_view json);

  // Any process of this user under /proc (or `procRoot`) named like Chrome or Chromium.
  static bool chromeProcessRuns(const std::string& procRoot = "/proc");

 private:
  Options options_;
};

// The title of the window X11 names active (_NET_ACTIVE_WINDOW); none without an X server.
std::optional<std::string> x11FocusedWindowTitle();
// The title of process `pid`'s front-most normal window in the window manager's stacking order;
// none without an X server or such a window.
std::optional<std::string> x11FrontWindowTitle(int pid);

}  // namespace tarvo::chrome
