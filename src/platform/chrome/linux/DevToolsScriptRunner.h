#pragma once
// Runs the product's Chrome scripts through Chrome's DevTools endpoint on 127.0.0.1: the tab list
// over HTTP (/json/list), then Runtime.evaluate over the chosen tab's WebSocket. Chrome opens the
// endpoint only when started with --remote-debugging-port; this runner never starts Chrome.
// Everything Chrome sends is untrusted: sizes are capped and text is made valid UTF-8.
// The page script runs only in a tab tied for sure to the front window: the window's process holds
// the endpoint's listening socket, and Chrome places the tab in a window whose bounds are the
// window's frame. Any doubt reads no tab, as a Chrome without the endpoint does.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/chrome/ScriptRunner.h"
#include "platform/screen/Screen.h"

namespace tarvo::chrome {

class DevToolsScriptRunner final : public ScriptRunner {
 public:
  static constexpr std::uint16_t kDefaultPort = 9222;
  static constexpr const char* kPortVariable = "TARVO_CHROME_DEBUG_PORT";

  struct Options {
    std::uint16_t port = kDefaultPort;
    // The script's front window: the focused window, or with an owner that process's front-most
    // window in the stacking order; none when there is none.
    std::function<std::optional<screen::WindowInfo>(std::optional<int> owner)> frontWindow;
    // Whether process `pid` is the one listening on the endpoint's port.
    std::function<bool(int pid, std::uint16_t port)> listensOn;
    // Whether a Chrome or Chromium process of this user runs.
    std::function<bool()> chromeRunning;
  };

  // Port from the environment, the windows from X11, processes and sockets from /proc.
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
  // The id DevTools knows the target by (the last part of its page socket's path).
  static std::string targetId(const PageTarget& target);

  // Where Chrome shows a tab: its window's id and bounds (screen pixels).
  struct TabWindow {
    std::int64_t windowId = 0;
    screen::Frame bounds;
    bool operator==(const TabWindow&) const = default;
  };
  // A Browser.getWindowForTarget answer: the request's id, and the window unless it had none or
  // is not shown (minimised). None for a message that is no answer.
  struct WindowAnswer {
    std::int64_t id = 0;
    std::optional<TabWindow> window;
    bool operator==(const WindowAnswer&) const = default;
  };
  static std::optional<WindowAnswer> windowAnswer(std::string_view message);
  // Indexes of the tabs in the window whose bounds are nearest `front` (a window frame, which may
  // add the window manager's decoration); tabs of every window equally near when several are;
  // none when no window is within a decoration's width of the frame on every side.
  static std::vector<std::size_t> tabsInFrontWindow(const std::vector<std::optional<TabWindow>>& windows,
                                                    const screen::Frame& front);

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
  // Whether process `pid` holds a TCP socket listening on `port` of the loopback or every address
  // (IPv4 or IPv6), from /proc (or `procRoot`).
  static bool processListensOn(int pid, std::uint16_t port, const std::string& procRoot = "/proc");

 private:
  // The target to run the page script in: the one tab tied to the front window, or an error.
  std::variant<std::size_t, ScriptError> frontTab(const std::vector<PageTarget>& targets,
                                                  std::optional<int> frontWindowOwner,
                                                  std::chrono::steady_clock::time_point deadline) const;

  Options options_;
};

// The window X11 names active (_NET_ACTIVE_WINDOW), or with an owner that process's front-most
// normal window in the window manager's stacking order; none without an X server or such a window.
std::optional<screen::WindowInfo> x11FrontWindow(std::optional<int> owner);

}  // namespace tarvo::chrome
