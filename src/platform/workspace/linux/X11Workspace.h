#pragma once
// The workspace of an EWMH window manager on X11: the frontmost application owns
// _NET_ACTIVE_WINDOW and is named by its _NET_WM_PID, else by the X server's record of its client;
// running applications are the owners of _NET_CLIENT_LIST. Activation changes come from
// PropertyNotify on the root window, read by a thread of its own and delivered on the GUI thread
// through the MainExecutor.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/workspace/Workspace.h"
#include "platform/workspace/linux/DesktopEntries.h"
#include "support/Fd.h"
#include "support/MainExecutor.h"

namespace tarvo {

namespace x11 {
class X11Connection;
}

class X11Workspace final : public Workspace {
 public:
  using Token = std::uint64_t;

  // Without an X server every answer is empty and no activation is ever reported.
  explicit X11Workspace(MainExecutor& executor, std::shared_ptr<DesktopEntries> entries = nullptr);
  ~X11Workspace() override;
  X11Workspace(const X11Workspace&) = delete;
  X11Workspace& operator=(const X11Workspace&) = delete;

  bool connected() const { return connection_ != nullptr; }

  std::optional<RunningApplication> frontmostApplication() override;
  std::vector<RunningApplication> runningApplications() override;

  // "An application became frontmost": called on the GUI thread with the application whose window
  // just became active, once per change of application (window changes inside one application are
  // not reported). The watcher starts with the first observer.
  Token addActivationObserver(std::function<void(const RunningApplication&)> handler);
  // Unknown or already removed tokens are ignored.
  void removeActivationObserver(Token token);

 private:
  struct Observers {
    std::mutex mutex;
    Token next = 0;
    std::map<Token, std::function<void(const RunningApplication&)>> handlers;
  };

  std::optional<RunningApplication> frontmost(x11::X11Connection& connection);
  RunningApplication identify(x11::X11Connection& connection, std::uint32_t window);
  void startWatcher();
  void watch(std::unique_ptr<x11::X11Connection> connection);

  MainExecutor& executor_;
  std::shared_ptr<DesktopEntries> entries_;
  std::unique_ptr<x11::X11Connection> connection_;
  std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
  std::mutex watcherMutex_;
  std::thread watcher_;
  fd::UniqueFd stopFd_;
};

}  // namespace tarvo
