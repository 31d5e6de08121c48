#pragma once
// One private xcb connection to the X server with bounded replies. xcb reports errors per request,
// so no process-wide Xlib error handler is involved and a window that vanished mid-query is just
// an absent answer. One mutex serialises the connection's users; nothing is called out under it.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvo::x11 {

// Every reply is awaited at most this long; an X server that hangs costs a bounded wait.
inline constexpr std::chrono::milliseconds kReplyBound{2000};

struct FreeDeleter {
  void operator()(void* p) const;
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

class X11Connection {
 public:
  // Connects to $DISPLAY (or `display`); none without an X server.
  static std::unique_ptr<X11Connection> open(const char* display = nullptr);
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  // Callers hold this around a sequence of requests.
  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

  xcb_connection_t* raw() const { return connection_; }
  xcb_window_t root() const { return screen_->root; }
  const xcb_screen_t& screen() const { return *screen_; }
  int screenNumber() const { return screenNumber_; }
  bool broken() const { return xcb_connection_has_error(connection_) != 0; }
  // The file descriptor to poll for events.
  int fileDescriptor() const { return xcb_get_file_descriptor(connection_); }

  using Deadline = std::chrono::steady_clock::time_point;
  // How a wait for a reply ended: callers that fall back tell the server's refusal from their own
  // impatience.
  enum class Outcome { answered, xError, timedOut, broken };
  // The reply to request `sequence`, waited for until `deadline` (kReplyBound from now when none);
  // none on an error or time-out (a late reply is discarded). `outcome`, when given, says which.
  void* waitReply(unsigned int sequence, std::optional<Deadline> deadline = std::nullopt,
                  Outcome* outcome = nullptr);
  template <class T>
  Reply<T> reply(unsigned int sequence, std::optional<Deadline> deadline = std::nullopt,
                 Outcome* outcome = nullptr) {
    return Reply<T>(static_cast<T*>(waitReply(sequence, deadline, outcome)));
  }

  // Interned atoms, cached; 0 when the server did not answer.
  xcb_atom_t atom(std::string_view name);
  std::string atomName(xcb_atom_t atom);

  // A property's raw bytes and format, none when absent or on an error. `type` 0 means any type.
  struct Property {
    xcb_atom_t type = 0;
    std::uint8_t format = 0;
    std::string bytes;
  };
  std::optional<Property> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type = 0);
  // 32-bit items of a property (CARDINAL, WINDOW, ATOM lists).
  std::optional<std::vector<std::uint32_t>> numbers(xcb_window_t window, std::string_view name,
                                                    xcb_atom_t type);
  // A text property as valid UTF-8 (invalid sequences replaced); none when absent.
  std::optional<std::string> text(xcb_window_t window, std::string_view name);
  // A NUL-separated text list (WM_CLASS) item by item, each valid UTF-8.
  std::optional<std::vector<std::string>> texts(xcb_window_t window, std::string_view name);

  // A property asked now and read later: requests sent one after another share one round trip
  // instead of waiting one each, which a busy machine makes long. Every request asked must be read.
  struct PropertyRequest {
    unsigned int sequence = 0;  // 0: nothing was asked
    xcb_atom_t type = 0;
  };
  PropertyRequest askProperty(xcb_window_t window, xcb_atom_t name, xcb_atom_t type = 0);
  std::optional<Property> property(const PropertyRequest& request,
                                   std::optional<Deadline> deadline = std::nullopt);
  static std::optional<std::vector<std::uint32_t>> numbersOf(const std::optional<Property>& property);
  static std::optional<std::string> textOf(const std::optional<Property>& property);
  static std::optional<std::vector<std::string>> textsOf(const std::optional<Property>& property);
  // A _NET_WM_PID value: none when absent, 0 or out of range.
  static std::optional<int> processIdOf(const std::optional<Property>& property);

  // The process of the local client that made `window`, as the X server itself records it
  // (X-Resource 1.2): for windows whose _NET_WM_PID is missing. Asked now and read later, like
  // properties; 0 when the server cannot say.
  unsigned int askClientPid(xcb_window_t window);
  std::optional<int> clientPid(unsigned int request, std::optional<Deadline> deadline = std::nullopt);
  std::optional<int> clientPidOf(xcb_window_t window) { return clientPid(askClientPid(window)); }

 private:
  X11Connection(xcb_connection_t* connection, int screenNumber);

  std::mutex mutex_;
  xcb_connection_t* connection_;
  const xcb_screen_t* screen_ = nullptr;
  int screenNumber_ = 0;
  std::unordered_map<std::string, xcb_atom_t> atoms_;
  std::optional<bool> clientIds_;  // whether the server answers QueryClientIds; kept once it said
};

}  // namespace tarvo::x11
