// The window list against an X server that stops answering halfway: a private server behind a
// relay of this test's own, which holds back the server's bytes on request.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../ax/ChildProcess.h"
#include "X11TestSupport.h"
#include "platform/screen/linux/X11Screen.h"
#include "platform/workspace/linux/X11Connection.h"

namespace tarvo {
namespace {

int unixSocket(const std::string& path, bool listening) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const auto* a = reinterpret_cast<const sockaddr*>(&address);
  const bool ok = listening ? bind(fd, a, sizeof address) == 0 && listen(fd, 1) == 0
                            : connect(fd, a, sizeof address) == 0;
  if (!ok) {
    close(fd);
    return -1;
  }
  return fd;
}

// Relays one client's connection to the X server at `serverSocket`, passing the server's bytes
// only as far as allowed.
class HoldingRelay {
 public:
  HoldingRelay(const std::string& serverSocket, const std::string& path)
      : server_(serverSocket),
        path_(path),
        listener_(unixSocket(path, true)),
        stop_(eventfd(0, EFD_CLOEXEC)) {
    if (listener_ >= 0) thread_ = std::thread([this] { run(); });
  }
  ~HoldingRelay() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(stop_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    close(stop_);
    if (listener_ < 0) return;  // the path is not ours
    close(listener_);
    std::filesystem::remove(path_);
  }
  bool listening() const { return listener_ >= 0; }
  // At most `bytes` more of the server's bytes reach the client; below 0, all of them.
  void allow(long bytes) { allowance_ = bytes; }

 private:
  void run() {
    int client = -1;
    int server = -1;
    std::string held;  // the server's bytes not yet passed on
    char buffer[65536];
    for (;;) {
      std::vector<pollfd> fds{{stop_, POLLIN, 0}, {client < 0 ? listener_ : client, POLLIN, 0}};
      if (server >= 0) fds.push_back({server, POLLIN, 0});
      poll(fds.data(), fds.size(), 10);
      if (fds[0].revents) break;
      if (client < 0 && (fds[1].revents & POLLIN)) {
        client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        server = unixSocket(server_, false);
        if (client < 0 || server < 0) break;
        continue;
      }
      if (client >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
        const ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0 || write(server, buffer, static_cast<std::size_t>(n)) != n) break;
      }
      if (server >= 0 && fds.size() > 2 && (fds[2].revents & (POLLIN | POLLHUP))) {
        const ssize_t n = read(server, buffer, sizeof buffer);
        if (n <= 0) break;
        held.append(buffer, static_cast<std::size_t>(n));
      }
      const long allowed = allowance_.load();
      const std::size_t pass = allowed < 0 ? held.size() : std::min<std::size_t>(held.size(), allowed);
      if (pass > 0) {
        if (write(client, held.data(), pass) != static_cast<ssize_t>(pass)) break;
        held.erase(0, pass);
        if (allowed >= 0) allowance_ -= static_cast<long>(pass);
      }
    }
    if (client >= 0) close(client);
    if (server >= 0) close(server);
  }

  std::string server_;
  std::string path_;
  int listener_;
  int stop_;
  std::atomic<long> allowance_{-1};
  std::thread thread_;
};

TEST(X11WindowListTest, AServerThatStopsAnsweringCostsTheListOneWaitAndTheConnectionStaysInStep) {
  testing::ChildProcess server("Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
  ASSERT_TRUE(server.waitForText("\n", 30)) << "Xvfb did not start";
  const std::string number = server.output().substr(0, server.output().find('\n'));
  const std::string display = ":" + number;

  // Windows listed as a window manager lists them, made by this test on the server itself.
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  constexpr int kWindows = 20;
  std::vector<xcb_window_t> windows;
  for (int i = 0; i < kWindows; ++i) {
    windows.push_back(xcb_generate_id(c));
    xcb_create_window(c, XCB_COPY_FROM_PARENT, windows.back(), root->root, 10, 10, 50, 40, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, root->root_visual, 0, nullptr);
    xcb_map_window(c, windows.back());
  }
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root->root, testing::intern(c, "_NET_CLIENT_LIST_STACKING"),
                      XCB_ATOM_WINDOW, 32, kWindows, windows.data());
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

  // The relay takes a display number of its own, the first free one well above the test servers'.
  std::unique_ptr<HoldingRelay> relay;
  std::string relayDisplay;
  for (int n = 700; n < 800 && !relay; ++n) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    if (std::filesystem::exists(path) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      continue;
    relay = std::make_unique<HoldingRelay>("/tmp/.X11-unix/X" + number, path);
    if (!relay->listening()) relay.reset();
    relayDisplay = ":" + std::to_string(n);
  }
  ASSERT_TRUE(relay) << "no free display number for the relay";
  screen::X11Screen screen(screen::X11PixelTransfer::Mode::plain, relayDisplay.c_str());
  ASSERT_TRUE(screen.connected());
  auto first = screen.onScreenWindows();
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), static_cast<std::size_t>(kWindows));

  // The stacking list's reply gets through; not one answer about the windows does.
  relay->allow(32 + 4 * kWindows);
  const auto start = std::chrono::steady_clock::now();
  auto stalled = std::async(std::launch::async, [&] { return screen.onScreenWindows(); });
  const bool ended = stalled.wait_for(std::chrono::seconds(8)) == std::future_status::ready;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  relay->allow(-1);
  const auto during = stalled.get();
  EXPECT_TRUE(ended) << "the list waited once per reply";
  EXPECT_LT(seconds, std::chrono::duration<double>(x11::kReplyBound).count() + 2);
  ASSERT_TRUE(during);
  EXPECT_TRUE(during->empty()) << "no window was answered for";

  // The late answers are taken off the connection unread: the next list is whole and right.
  auto after = screen.onScreenWindows();
  ASSERT_TRUE(after);
  ASSERT_EQ(after->size(), static_cast<std::size_t>(kWindows));
  for (int i = 0; i < kWindows; ++i)
    EXPECT_EQ((*after)[static_cast<std::size_t>(i)].id, windows[kWindows - 1 - i]);
  xcb_disconnect(c);
}

}  // namespace
}  // namespace tarvo
