// The X11 screen against an X server that stops answering halfway: a private server behind a relay
// of this test's own, which holds back the server's bytes on request.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <array>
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

// A private X server, a connection of the test's own to it, and the screen under test reaching it
// through the relay (pixels through the socket: descriptors do not pass the relay).
class StalledServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.waitForText("\n", 30)) << "Xvfb did not start";
    const std::string number = server_.output().substr(0, server_.output().find('\n'));
    c = xcb_connect((":" + number).c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // The relay takes a display number of its own, the first free one well above the test servers'.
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
    screen = std::make_unique<screen::X11Screen>(screen::X11PixelTransfer::Mode::plain, relayDisplay.c_str());
    ASSERT_TRUE(screen->connected());
  }
  void TearDown() override {
    screen.reset();
    relay.reset();
    if (c) xcb_disconnect(c);
  }

  xcb_window_t window(std::uint32_t rgb, int x, int y, int width, int height) {
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, root->root_visual,
                      XCB_CW_BACK_PIXEL, &rgb);
    xcb_map_window(c, w);
    return w;
  }
  // Until the server has done all this connection asked.
  void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

  testing::ChildProcess server_{"Xvfb",
                                {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"}};
  xcb_connection_t* c = nullptr;
  xcb_screen_t* root = nullptr;
  std::unique_ptr<HoldingRelay> relay;
  std::unique_ptr<screen::X11Screen> screen;
};

// How long `call` took; the relay lets everything through after at most 8 s, so that a wait per
// reply still ends.
template <class F>
double timed(HoldingRelay& relay, F call) {
  const auto start = std::chrono::steady_clock::now();
  auto stalled = std::async(std::launch::async, call);
  stalled.wait_for(std::chrono::seconds(8));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  relay.allow(-1);
  stalled.get();
  return seconds;
}

const double kBound = std::chrono::duration<double>(x11::kReplyBound).count();

TEST_F(StalledServerTest, TheWindowListWaitsOnceAndTheConnectionStaysInStep) {
  // Windows listed as a window manager lists them.
  constexpr int kWindows = 20;
  std::vector<xcb_window_t> windows;
  for (int i = 0; i < kWindows; ++i) windows.push_back(window(0x808080, 10, 10, 50, 40));
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root->root, testing::intern(c, "_NET_CLIENT_LIST_STACKING"),
                      XCB_ATOM_WINDOW, 32, kWindows, windows.data());
  sync();
  auto first = screen->onScreenWindows();
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), static_cast<std::size_t>(kWindows));

  // The stacking list's reply gets through; not one answer about the windows does.
  relay->allow(32 + 4 * kWindows);
  std::optional<std::vector<screen::WindowInfo>> during;
  const double seconds = timed(*relay, [&] { during = screen->onScreenWindows(); });
  EXPECT_LT(seconds, kBound + 2) << "the list waited once per reply";
  ASSERT_TRUE(during);
  EXPECT_TRUE(during->empty()) << "no window was answered for";

  // The late answers are taken off the connection unread: the next list is whole and right.
  auto after = screen->onScreenWindows();
  ASSERT_TRUE(after);
  ASSERT_EQ(after->size(), static_cast<std::size_t>(kWindows));
  for (int i = 0; i < kWindows; ++i)
    EXPECT_EQ((*after)[static_cast<std::size_t>(i)].id, windows[kWindows - 1 - i]);
}

TEST_F(StalledServerTest, AnUnansweredCompositeQueryIsAskedAgainAtTheNextPicture) {
  // This test plays the compositing manager: it owns the selection and keeps every window's pixels
  // off the screen, where only the composite path finds them.
  const xcb_window_t owner = window(0, 0, 0, 1, 1);
  xcb_set_selection_owner(c, owner, testing::intern(c, "_NET_WM_CM_S0"), XCB_CURRENT_TIME);
  xcb_composite_redirect_subwindows(c, root->root, XCB_COMPOSITE_REDIRECT_MANUAL);
  const xcb_window_t green = window(0x30c060, 100, 100, 200, 120);
  sync();
  ASSERT_TRUE(screen->compositorRunning());
  screen::WindowInfo info;
  info.id = green;
  info.frame = {100, 100, 200, 120};

  // The selection's owner and the extension's presence are answered; the version query is not.
  relay->allow(32 + 32);
  timed(*relay, [&] { (void)screen->windowImage(info, 20, 12); });
  std::optional<screen::Image> picture;
  ASSERT_TRUE(testing::waitUntil([&] { return (picture = screen->windowImage(info, 20, 12)).has_value(); }));
  const std::size_t at = (6 * 20 + 10) * 4;
  EXPECT_EQ((std::array<int, 3>{picture->rgba[at], picture->rgba[at + 1], picture->rgba[at + 2]}),
            (std::array<int, 3>{0x30, 0xc0, 0x60}))
      << "the window's own pixels, not the screen's";
}

}  // namespace
}  // namespace tarvo
