/*
 * Answers which application is in front and which ones are running by reading window properties
 * from an X server, and reports changes of the front application to observers. Direct queries use
 * the connection opened in the constructor, while the watcher thread, started when an observer is
 * added, owns a second one. Both turn a window id into an application through identify. The
 * watcher calls no handler itself: it posts a task to the executor, and that task takes the
 * handlers from the shared observer table. The destructor wakes the thread through an event
 * descriptor and joins it.
 */
#include "platform/workspace/linux/X11Workspace.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/workspace/linux/X11Connection.h"
#include "support/Log.h"

namespace tarvo {

X11Workspace::X11Workspace(MainExecutor& executor, std::shared_ptr<DesktopEntries> entries)
    : executor_(executor),
      entries_(entries ? std::move(entries)
                       : std::make_shared<DesktopEntries>(DesktopEntries::standardApplicationDirs(),
                                                          DesktopEntries::currentLocale())),
      connection_(x11::X11Connection::open()) {}

// The join has to finish before the members go, because watch uses the executor reference and
// stopFd_ through this. Tasks already posted may run later; they hold just a weak pointer to the
// observer table.
X11Workspace::~X11Workspace() {
  std::lock_guard lock(watcherMutex_);
  if (watcher_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(stopFd_.get(), &one, sizeof one);
    watcher_.join();
  }
}

RunningApplication X11Workspace::identify(x11::X11Connection& connection, std::uint32_t window) {
  WindowIdentity identity;
  std::optional<int> pid;
  {
    // The lock ends with this block, so the desktop entry lookup below runs without holding the
    // connection.
    auto lock = connection.lock();
    // Asked together: one round trip, which a busy X server makes long, instead of one each.
    const auto gtkId = connection.askProperty(window, connection.atom("_GTK_APPLICATION_ID"));
    const auto wmClassAsked = connection.askProperty(window, XCB_ATOM_WM_CLASS);
    const auto pidAsked = connection.askProperty(window, connection.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    const unsigned int exists = xcb_get_window_attributes(connection.raw(), window).sequence;
    const unsigned int client = connection.askClientPid(window);
    identity.gtkApplicationId = x11::X11Connection::textOf(connection.property(gtkId)).value_or("");
    // WM_CLASS carries the instance name first and the class name second; a property with a single
    // string fills the instance alone.
    if (auto wmClass = x11::X11Connection::textsOf(connection.property(wmClassAsked))) {
      if (!wmClass->empty()) identity.wmInstance = (*wmClass)[0];
      if (wmClass->size() > 1) identity.wmClass = (*wmClass)[1];
    }
    pid = x11::X11Connection::processIdOf(connection.property(pidAsked));
    const bool windowExists = connection.reply<xcb_get_window_attributes_reply_t>(exists) != nullptr;
    const auto clientPid = connection.clientPid(client);
    // Tk and other toolkits set no _NET_WM_PID: the X server's record of the client that made the
    // window names its process. It answers for a gone window's id too, with whichever client took
    // that id's range since, so its answer counts only for a window that exists.
    if (!pid && windowExists) pid = clientPid;
  }
  // Process id 0 stands for an unknown process; frontmost and runningApplications test for it.
  return entries_->identify(identity, pid.value_or(0));
}

std::optional<RunningApplication> X11Workspace::frontmost(x11::X11Connection& connection) {
  std::uint32_t window = 0;
  {
    // Released before identify is called, which takes the same connection's lock itself.
    auto lock = connection.lock();
    auto active = connection.numbers(connection.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    if (!active || active->empty()) return std::nullopt;
    window = (*active)[0];
  }
  if (window == XCB_WINDOW_NONE) return std::nullopt;
  RunningApplication app = identify(connection, window);
  // A window that vanished after it was named active says nothing about anybody.
  if (app.pid == 0 && app.bundleID.empty() && app.localizedName.empty()) return std::nullopt;
  return app;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
  if (!connection_) return std::nullopt;
  return frontmost(*connection_);
}

std::vector<RunningApplication> X11Workspace::runningApplications() {
  std::vector<RunningApplication> apps;
  if (!connection_) return apps;
  std::vector<std::uint32_t> windows;
  {
    auto lock = connection_->lock();
    windows =
        connection_->numbers(connection_->root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW).value_or(windows);
  }
  for (std::uint32_t window : windows) {
    RunningApplication app = identify(*connection_, window);
    const bool known = std::any_of(apps.begin(), apps.end(), [&](const RunningApplication& a) {
      // With a known process, windows are merged by pid: two windows of pid 41 give one entry,
      // made from the first. Without one, they are merged by bundleID, and only with entries that
      // have no pid either.
      return app.pid != 0 ? a.pid == app.pid : (a.pid == 0 && a.bundleID == app.bundleID);
    });
    if (!known) apps.push_back(std::move(app));
  }
  return apps;
}

X11Workspace::Token X11Workspace::addActivationObserver(
    std::function<void(const RunningApplication&)> handler) {
  Token token;
  {
    std::lock_guard lock(observers_->mutex);
    // Incremented before use, so the first token is 1 and a removed token is not handed out again.
    token = ++observers_->next;
    observers_->handlers[token] = std::move(handler);
  }
  startWatcher();
  return token;
}

// Takes effect for tasks that have not yet copied the handlers; a task already working through its
// copy finishes it.
void X11Workspace::removeActivationObserver(Token token) {
  std::lock_guard lock(observers_->mutex);
  observers_->handlers.erase(token);
}

// Does nothing when a thread was already started. If the connection, the descriptor or the thread
// cannot be had, watcher_ stays unjoinable and the next added observer tries again.
void X11Workspace::startWatcher() {
  std::lock_guard lock(watcherMutex_);
  if (watcher_.joinable() || !connection_) return;
  auto connection = x11::X11Connection::open();
  if (!connection) return;
  stopFd_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stopFd_) return;
  try {
    // The lambda is mutable so that the connection it owns can be moved on into watch.
    watcher_ = std::thread([this, c = std::move(connection)]() mutable { watch(std::move(c)); });
  } catch (const std::system_error& e) {
    TARVO_LOG(platform_workspace, "no thread for the workspace watcher: ", e.code().value());
    stopFd_.reset();
  }
}

void X11Workspace::watch(std::unique_ptr<x11::X11Connection> connection) {
  xcb_atom_t activeAtom;
  {
    auto lock = connection->lock();
    activeAtom = connection->atom("_NET_ACTIVE_WINDOW");
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Events are selected before the first frontmost call, so a change that falls between the two
    // is queued instead of lost.
    xcb_change_window_attributes(connection->raw(), connection->root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection->raw());
  }
  // The application in front at the start is the baseline and is not reported.
  std::optional<RunningApplication> last = frontmost(*connection);
  std::weak_ptr<Observers> weakObservers = observers_;
  for (;;) {
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection->raw())) {
      // The mask drops the top bit, which marks events sent by another client.
      if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        // Several notifications read in one pass lead to a single lookup.
        if (notify->atom == activeAtom) changed = true;
      }
      std::free(event);
    }
    if (connection->broken()) return;
    if (changed) {
      auto app = frontmost(*connection);
      // An empty answer leaves last as it was, so going from one application to none and back to
      // it reports nothing.
      if (app && (!last || last->pid != app->pid || last->bundleID != app->bundleID)) {
        executor_.post([weakObservers, app = *app] {
          auto observers = weakObservers.lock();
          if (!observers) return;
          std::vector<std::function<void(const RunningApplication&)>> handlers;
          {
            std::lock_guard lock(observers->mutex);
            // Copied so that the mutex is free while handlers run: a handler may add or remove
            // observers, which locks this same non-recursive mutex.
            for (auto& [token, handler] : observers->handlers) handlers.push_back(handler);
          }
          for (auto& handler : handlers) handler(app);
        });
      }
      if (app) last = std::move(app);
      continue;  // replies read while naming the window may have queued more events
    }
    pollfd fds[2] = {{connection->fileDescriptor(), POLLIN, 0}, {stopFd_.get(), POLLIN, 0}};
    // A signal that interrupts the wait is no reason to stop; the loop goes round again.
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) return;
  }
}

}  // namespace tarvo
