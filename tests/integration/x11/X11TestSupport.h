#pragma once
// Shared pieces of the X11 backend tests: a QGuiApplication on the real display, bounded waits
// that keep Qt's event loop turning, short commands (xdotool, xclip) and a plain X window of one
// colour made by the test itself.
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/Polling.h"

namespace tarvo::testing {

class GuiApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "x11-integration";
      static char* argv[] = {name, nullptr};
      qputenv("QT_QPA_PLATFORM", "xcb");
      new QGuiApplication(argc, argv);
    }
  }
};

// Polls `done` until it holds or `seconds` pass, processing Qt events in between.
struct CommandResult {
  int exitCode = -1;  // -1 when it did not finish in time or could not start
  std::string out;
};

// Runs a short command to its end (at most `seconds`), serving Qt events meanwhile so that a
// command reading our clipboard gets its answer.
inline CommandResult runCommand(const QString& program, const QStringList& args,
                                const std::string& input = {}, double seconds = 10) {
  QProcess process;
  process.start(program, args);
  CommandResult result;
  if (!process.waitForStarted(5000)) return result;
  if (!input.empty()) process.write(input.data(), static_cast<qint64>(input.size()));
  process.closeWriteChannel();
  const bool finished = waitUntil([&] { return process.state() == QProcess::NotRunning; }, seconds);
  if (!finished) {
    process.kill();
    process.waitForFinished(3000);
    return result;
  }
  result.out = process.readAllStandardOutput().toStdString();
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return result;
}

inline xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
  auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

inline bool activate(std::uint64_t window) {
  return runCommand("xdotool", {"windowactivate", "--sync", QString::number(window)}).exitCode == 0;
}

// A top-level window of this process on its own connection, gone with the object.
class OwnWindow {
 public:
  OwnWindow(const OwnWindow&) = delete;
  OwnWindow& operator=(const OwnWindow&) = delete;

  std::uint32_t id() const { return window_; }
  // As Tk and other toolkits leave it: no _NET_WM_PID names the process.
  void removeProcessId() {
    xcb_delete_property(connection_, window_, atom("_NET_WM_PID"));
    xcb_flush(connection_);
  }
  // Where the window's own pixels start on the root (a window manager's frame moves them).
  std::optional<std::pair<int, int>> origin() {
    auto cookie = xcb_translate_coordinates(connection_, window_, screen()->root, 0, 0);
    auto* reply = xcb_translate_coordinates_reply(connection_, cookie, nullptr);
    if (!reply) return std::nullopt;
    std::pair<int, int> at{reply->dst_x, reply->dst_y};
    std::free(reply);
    return at;
  }

 protected:
  // On `display`, the default display when null.
  explicit OwnWindow(const char* display = nullptr) : connection_(xcb_connect(display, nullptr)) {}
  ~OwnWindow() {
    if (window_) xcb_destroy_window(connection_, window_);
    xcb_disconnect(connection_);
  }

  bool connected() const { return !xcb_connection_has_error(connection_); }
  xcb_screen_t* screen() const { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data; }
  // Makes the window at (x, y) of the root, owned by this process by its _NET_WM_PID.
  void create(int x, int y, int width, int height, std::uint32_t mask, const std::uint32_t* values) {
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen()->root,
                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen()->root_visual, mask, values);
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);
  }
  void show() {
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
  }
  xcb_atom_t atom(const char* name) { return intern(connection_, name); }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
};

// A top-level window of one colour owned by this process, named like an application would name it.
class SolidWindow : public OwnWindow {
 public:
  SolidWindow(std::uint32_t rgb, int width, int height, const std::string& title) {
    if (!connected()) return;
    const std::uint32_t values[] = {rgb, XCB_EVENT_MASK_EXPOSURE};
    create(100, 100, width, height, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char wmClass[] = "solid-window\0SolidWindow";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof wmClass, wmClass);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_NAME"),
                        atom("UTF8_STRING"), 8, static_cast<std::uint32_t>(title.size()), title.data());
    show();
  }
};

// A window whose every pixel is known: the server paints it from a background pixmap of
// `colourAt(x, y)` (0xRRGGBB) whenever it is exposed. At (x, y) of the root on `display` (the
// default display when null), undecorated where no window manager runs.
class PatternWindow : public OwnWindow {
 public:
  static std::uint32_t colourAt(int x, int y) {
    return static_cast<std::uint32_t>((x * 7 % 256) << 16 | (y * 13 % 256) << 8 | ((x ^ y) & 0xff));
  }

  PatternWindow(int x, int y, int width, int height, const char* display = nullptr) : OwnWindow(display) {
    if (!connected()) return;
    const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, screen()->root_depth, pixmap, screen()->root,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc, pixmap, 0, nullptr);
    // 32 bits a pixel in this machine's byte order, as the test server on it takes them.
    for (int top = 0; top < height; top += 32) {
      const int rows = std::min(32, height - top);
      std::vector<std::uint32_t> band;
      for (int row = top; row < top + rows; ++row)
        for (int column = 0; column < width; ++column) band.push_back(colourAt(column, row));
      xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(top), 0,
                    screen()->root_depth, static_cast<std::uint32_t>(band.size() * 4),
                    reinterpret_cast<const std::uint8_t*>(band.data()));
    }
    xcb_free_gc(connection_, gc);
    const std::uint32_t values[] = {pixmap};
    create(x, y, width, height, XCB_CW_BACK_PIXMAP, values);
    xcb_free_pixmap(connection_, pixmap);  // the window keeps it
    show();
  }
};

}  // namespace tarvo::testing
