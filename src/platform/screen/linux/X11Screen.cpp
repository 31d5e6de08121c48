#include "platform/screen/linux/X11Screen.h"

#include <xcb/composite.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <tuple>
#include <utility>

#include "platform/screen/linux/PixelResampler.h"
#include "platform/workspace/linux/X11Connection.h"
#include "support/Log.h"

namespace tarvo::screen {
namespace {

// Mac window levels, so "layer 0" keeps its meaning for the product code.
constexpr int kFloatingLayer = 3;
constexpr int kUtilityLayer = 19;
constexpr int kDockLayer = 20;
constexpr int kStatusLayer = 25;
constexpr int kPopUpMenuLayer = 101;
constexpr int kHelpLayer = 200;
constexpr int kDraggingLayer = 500;
constexpr int kDesktopLayer = INT_MIN + 25;  // below everything, as on the Mac

const std::vector<std::pair<std::string, int>>& typeLayers() {
  static const std::vector<std::pair<std::string, int>> table{
      {"_NET_WM_WINDOW_TYPE_NORMAL", 0},
      {"_NET_WM_WINDOW_TYPE_DIALOG", 0},
      {"_NET_WM_WINDOW_TYPE_SPLASH", kFloatingLayer},
      {"_NET_WM_WINDOW_TYPE_TOOLBAR", kFloatingLayer},
      {"_NET_WM_WINDOW_TYPE_UTILITY", kUtilityLayer},
      {"_NET_WM_WINDOW_TYPE_DOCK", kDockLayer},
      {"_NET_WM_WINDOW_TYPE_NOTIFICATION", kStatusLayer},
      {"_NET_WM_WINDOW_TYPE_MENU", kPopUpMenuLayer},
      {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", kPopUpMenuLayer},
      {"_NET_WM_WINDOW_TYPE_POPUP_MENU", kPopUpMenuLayer},
      {"_NET_WM_WINDOW_TYPE_COMBO", kPopUpMenuLayer},
      {"_NET_WM_WINDOW_TYPE_TOOLTIP", kHelpLayer},
      {"_NET_WM_WINDOW_TYPE_DND", kDraggingLayer},
      {"_NET_WM_WINDOW_TYPE_DESKTOP", kDesktopLayer},
  };
  return table;
}

std::optional<Bytes> save(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
  if (!image.save(&buffer, format, quality) || bytes.isEmpty()) {
    TARVO_LOG(platform_screen, format, " encoding of a ", image.width(), "x", image.height(),
              " picture failed");
    return std::nullopt;
  }
  return Bytes(bytes.begin(), bytes.end());
}

// An image's bytes as rows to read; none when they do not hold its size.
std::optional<PixelRows> rowsOf(const Image& image) {
  if (!validPictureSize(image.width, image.height)) return std::nullopt;
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  if (image.rgba.size() != row * static_cast<std::size_t>(image.height)) return std::nullopt;
  return PixelRows{image.rgba.data(), image.width, image.height, row, PixelRows::Format::rgba, false};
}

// The JPEG encoder takes RGB888 rows as they are; any other layout it converts itself. The rows are
// written into `scratch`, grown as needed and never shrunk, so that its pages stay mapped.
std::optional<Bytes> encodeJPEGImage(const Image& image, int quality, Bytes& scratch) {
  if (!rowsOf(image)) return std::nullopt;
  const std::size_t stride = (static_cast<std::size_t>(image.width) * 3 + 3) & ~std::size_t{3};
  const std::size_t bytes = stride * static_cast<std::size_t>(image.height);
  if (scratch.size() < bytes) scratch.resize(bytes);
  QImage flat(scratch.data(), image.width, image.height, static_cast<qsizetype>(stride),
              QImage::Format_RGB888);
  if (flat.isNull()) return std::nullopt;
  // JPEG has no alpha channel: it is dropped, as a conversion to an opaque format drops it.
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* in = image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4;
    std::uint8_t* out = flat.scanLine(y);
    for (int x = 0; x < image.width; ++x, in += 4, out += 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
  }
  return save(flat, "JPG", quality);
}

// The window manager's frame around `window` (the child of the root holding it).
xcb_window_t topLevel(x11::X11Connection& connection, xcb_window_t window) {
  for (int depth = 0; depth < 32 && window != XCB_WINDOW_NONE; ++depth) {
    auto reply = connection.reply<xcb_query_tree_reply_t>(xcb_query_tree(connection.raw(), window).sequence);
    if (!reply) return XCB_WINDOW_NONE;
    if (reply->parent == connection.root() || reply->parent == XCB_WINDOW_NONE) return window;
    window = reply->parent;
  }
  return XCB_WINDOW_NONE;
}

using Pixels = X11PixelTransfer::Pixels;

// What the compositing manager holds of the window's frame: all of it, also where it is covered.
std::optional<Pixels> compositePixels(x11::X11Connection& connection, X11PixelTransfer& transfer,
                                      xcb_window_t window) {
  xcb_connection_t* c = connection.raw();
  const xcb_window_t top = topLevel(connection, window);
  if (top == XCB_WINDOW_NONE) return std::nullopt;
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_composite_name_window_pixmap(c, top, pixmap);
  // The geometry request doubles as the check that the pixmap was named.
  auto geometry = connection.reply<xcb_get_geometry_reply_t>(xcb_get_geometry(c, pixmap).sequence);
  std::optional<Pixels> pixels;
  if (geometry) {
    pixels = transfer.read(connection, pixmap, 0, 0, geometry->width, geometry->height);
    xcb_free_pixmap(c, pixmap);
    xcb_flush(c);
  }
  return pixels;
}

// The part of the frame on the screen, in root pixels; none when nothing of it is.
struct Area {
  int left, top, width, height;
};
std::optional<Area> visiblePart(const xcb_screen_t& screen, const Frame& frame) {
  auto clampToInt = [](double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(std::floor(v), -1.0e6, 1.0e6));
  };
  const int left = std::max(0, clampToInt(frame.x));
  const int top = std::max(0, clampToInt(frame.y));
  const int right = std::min<int>(screen.width_in_pixels, clampToInt(frame.x + frame.width));
  const int bottom = std::min<int>(screen.height_in_pixels, clampToInt(frame.y + frame.height));
  if (right <= left || bottom <= top) return std::nullopt;
  return Area{left, top, right - left, bottom - top};
}

// The picture's size for `part` of a frame whose whole is pictured at `width` x `height`: the same
// scale on each axis, so a window partly off the screen is cut, not stretched.
std::pair<int, int> partSize(const Frame& frame, const Area& part, int width, int height) {
  auto side = [](int partPixels, double framePixels, int whole) {
    if (!(framePixels > 0) || partPixels >= framePixels) return whole;
    return std::clamp(static_cast<int>(std::lround(partPixels * (whole / framePixels))), 1, whole);
  };
  return {side(part.width, frame.width, width), side(part.height, frame.height, height)};
}

void drainEvents(x11::X11Connection& connection) {
  // Errors of requests without replies arrive as events; nothing else is selected here.
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection.raw())) std::free(event);
}

}  // namespace

int windowLayer(const std::vector<std::string>& typeNames, bool above) {
  for (const auto& name : typeNames) {
    for (const auto& [type, layer] : typeLayers()) {
      if (name == type) return layer == 0 && above ? kFloatingLayer : layer;
    }
  }
  return above ? kFloatingLayer : 0;
}

X11Screen::X11Screen(X11PixelTransfer::Mode transfer, const char* display)
    : connection_(x11::X11Connection::open(display)), transfer_(transfer) {}
X11Screen::~X11Screen() = default;

bool X11Screen::sharedMemory() {
  if (!connection_) return false;
  auto lock = connection_->lock();
  return transfer_.sharedMemory(*connection_);
}

std::size_t X11Screen::keptPixelBytes() {
  if (!connection_) return 0;
  auto lock = connection_->lock();
  return transfer_.keptBytes();
}

bool X11Screen::compositorRunning() {
  if (!connection_) return false;
  auto lock = connection_->lock();
  const xcb_atom_t selection =
      connection_->atom("_NET_WM_CM_S" + std::to_string(connection_->screenNumber()));
  if (selection == XCB_ATOM_NONE) return false;
  auto reply = connection_->reply<xcb_get_selection_owner_reply_t>(
      xcb_get_selection_owner(connection_->raw(), selection).sequence);
  return reply && reply->owner != XCB_WINDOW_NONE;
}

std::optional<std::vector<WindowInfo>> X11Screen::onScreenWindows() {
  if (!connection_) return std::nullopt;
  auto lock = connection_->lock();
  x11::X11Connection& x = *connection_;
  xcb_connection_t* c = x.raw();
  auto stacking = x.numbers(x.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
  if (!stacking) {  // no EWMH window manager
    TARVO_LOG(platform_screen, "no _NET_CLIENT_LIST_STACKING on the root window");
    return std::nullopt;
  }
  const xcb_atom_t hidden = x.atom("_NET_WM_STATE_HIDDEN");
  const xcb_atom_t aboveState = x.atom("_NET_WM_STATE_ABOVE");
  std::vector<std::pair<xcb_atom_t, std::string>> knownTypes;
  for (const auto& [name, layer] : typeLayers()) knownTypes.emplace_back(x.atom(name), name);
  const xcb_atom_t state = x.atom("_NET_WM_STATE");
  const xcb_atom_t extentsName = x.atom("_NET_FRAME_EXTENTS");
  const xcb_atom_t pidName = x.atom("_NET_WM_PID");
  const xcb_atom_t netName = x.atom("_NET_WM_NAME");
  const xcb_atom_t typeName = x.atom("_NET_WM_WINDOW_TYPE");

  // Every window's questions go out before the first answer is read: one round trip for the
  // whole list, where asking window by window cost a dozen each.
  using Request = x11::X11Connection::PropertyRequest;
  struct Asked {
    xcb_window_t window;
    unsigned int attributes, geometry, origin;
    Request states, extents, pid, netTitle, title, types;
    unsigned int client;  // the server's record of the window's process, for a window without _NET_WM_PID
  };
  std::vector<Asked> asked;
  asked.reserve(stacking->size());
  for (auto it = stacking->rbegin(); it != stacking->rend(); ++it) {
    const xcb_window_t window = *it;
    asked.push_back(
        {window, xcb_get_window_attributes(c, window).sequence, xcb_get_geometry(c, window).sequence,
         xcb_translate_coordinates(c, window, x.root(), 0, 0).sequence,
         x.askProperty(window, state, XCB_ATOM_ATOM), x.askProperty(window, extentsName, XCB_ATOM_CARDINAL),
         x.askProperty(window, pidName, XCB_ATOM_CARDINAL), x.askProperty(window, netName),
         x.askProperty(window, XCB_ATOM_WM_NAME), x.askProperty(window, typeName, XCB_ATOM_ATOM),
         x.askClientPid(window)});
  }

  // One wait for the whole list: on a server that stops answering, what came by then is listed
  // and every later answer is only collected, not waited for.
  const auto deadline = std::chrono::steady_clock::now() + x11::kReplyBound;
  std::vector<WindowInfo> windows;
  for (const Asked& a : asked) {
    // Every answer is read, also a skipped window's, so none is left waiting on the connection.
    auto attributes = x.reply<xcb_get_window_attributes_reply_t>(a.attributes, deadline);
    auto geometry = x.reply<xcb_get_geometry_reply_t>(a.geometry, deadline);
    auto origin = x.reply<xcb_translate_coordinates_reply_t>(a.origin, deadline);
    const auto states =
        x11::X11Connection::numbersOf(x.property(a.states, deadline)).value_or(std::vector<std::uint32_t>{});
    const auto extents = x11::X11Connection::numbersOf(x.property(a.extents, deadline));
    const auto pid = x11::X11Connection::processIdOf(x.property(a.pid, deadline));
    const auto netTitle = x11::X11Connection::textOf(x.property(a.netTitle, deadline));
    const auto title = x11::X11Connection::textOf(x.property(a.title, deadline));
    const auto types =
        x11::X11Connection::numbersOf(x.property(a.types, deadline)).value_or(std::vector<std::uint32_t>{});
    const auto clientPid = x.clientPid(a.client, deadline);

    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;  // gone or minimised
    if (std::find(states.begin(), states.end(), hidden) != states.end()) continue;
    const bool above = std::find(states.begin(), states.end(), aboveState) != states.end();
    if (!geometry || !origin) continue;
    double left = 0, right = 0, top = 0, bottom = 0;
    if (extents && extents->size() >= 4) {
      // Decorations wider than a screen are not believed.
      auto sane = [](std::uint32_t v) { return v <= 4096u ? static_cast<double>(v) : 0.0; };
      left = sane((*extents)[0]);
      right = sane((*extents)[1]);
      top = sane((*extents)[2]);
      bottom = sane((*extents)[3]);
    }

    WindowInfo info;
    info.id = a.window;
    info.ownerPid = pid ? pid : clientPid;
    info.title = netTitle.value_or("");
    if (info.title.empty()) info.title = title.value_or("");
    info.frame = {origin->dst_x - left, origin->dst_y - top, geometry->width + left + right,
                  geometry->height + top + bottom};
    std::vector<std::string> typeNames;
    for (std::uint32_t type : types) {
      for (const auto& [atom, name] : knownTypes) {
        if (atom == type) typeNames.push_back(name);
      }
    }
    info.layer = windowLayer(typeNames, above);
    windows.push_back(std::move(info));
  }
  drainEvents(x);
  return windows;
}

std::optional<std::uint64_t> X11Screen::activeWindow() {
  if (!connection_) return std::nullopt;
  auto lock = connection_->lock();
  auto active = connection_->numbers(connection_->root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
  if (!active || active->empty() || (*active)[0] == XCB_WINDOW_NONE) return std::nullopt;
  return (*active)[0];
}

double X11Screen::pixelScale(const WindowInfo&) {
  return 1.0;
}

std::optional<Image> X11Screen::windowImage(const WindowInfo& window, int width, int height,
                                            PictureTimes* times) {
  if (!connection_ || !validPictureSize(width, height) || window.id > UINT32_MAX) return std::nullopt;
  const auto start = std::chrono::steady_clock::now();
  const bool composited = compositorRunning();
  std::optional<Pixels> pixels;
  {
    auto lock = connection_->lock();
    if (composited && compositeAvailable()) {
      pixels = compositePixels(*connection_, transfer_, static_cast<xcb_window_t>(window.id));
    }
    // Without a compositor (or when the window could not be named) what is visible of it.
    if (!pixels) {
      if (auto part = visiblePart(connection_->screen(), window.frame)) {
        pixels = transfer_.read(*connection_, connection_->root(), part->left, part->top, part->width,
                                part->height);
        if (pixels) std::tie(width, height) = partSize(window.frame, *part, width, height);
      }
    }
    drainEvents(*connection_);
  }
  const auto read = std::chrono::steady_clock::now();
  if (!pixels) {
    TARVO_LOG(platform_screen, "no pixels for window ", window.id, " (composited: ", composited, ")");
    return std::nullopt;
  }
  auto picture = resample(pixels->rows, width, height, takeSpare());
  if (times) {
    times->pixelsMs = std::chrono::duration<double, std::milli>(read - start).count();
    times->conversionMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - read).count();
  }
  return picture;
}

std::optional<Image> X11Screen::scaled(const Image& image, int width, int height) {
  auto rows = rowsOf(image);
  if (!rows) return std::nullopt;
  return resample(*rows, width, height);
}

std::optional<Bytes> X11Screen::encodeJPEG(const Image& image, double quality) {
  const double q = std::isfinite(quality) ? std::clamp(quality, 0.0, 1.0) : 0.8;
  // Two pictures at once (a press and an assistant's request) do not wait for each other.
  std::unique_lock lock(jpegRowsMutex_, std::try_to_lock);
  Bytes own;
  return encodeJPEGImage(image, static_cast<int>(std::lround(q * 100)), lock.owns_lock() ? jpegRows_ : own);
}

void X11Screen::reuse(Image&& picture) {
  std::lock_guard lock(spareMutex_);
  if (picture.rgba.capacity() >= spare_.capacity()) spare_ = std::move(picture.rgba);
}

Bytes X11Screen::takeSpare() {
  std::lock_guard lock(spareMutex_);
  return std::exchange(spare_, {});
}

std::optional<Bytes> X11Screen::encodePNG(const Image& image) {
  auto rows = rowsOf(image);
  if (!rows) return std::nullopt;
  // Wraps the bytes; the PNG writer takes RGBA rows as they are.
  const QImage q(image.rgba.data(), image.width, image.height, static_cast<qsizetype>(rows->stride),
                 QImage::Format_RGBA8888);
  return save(q, "PNG", -1);
}

// The extension's version is kept once the server has answered: a server does not lose it while it
// runs. A time-out says nothing of the server, so the next picture asks again. Caller holds the lock.
bool X11Screen::compositeAvailable() {
  if (!compositeAvailable_) {
    // A request of an extension the server lacks would close the connection.
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection_->raw(), &xcb_composite_id);
    if (!extension || !extension->present) {
      compositeAvailable_ = false;
      return false;
    }
    x11::X11Connection::Outcome outcome = x11::X11Connection::Outcome::answered;
    auto version = connection_->reply<xcb_composite_query_version_reply_t>(
        xcb_composite_query_version(connection_->raw(), XCB_COMPOSITE_MAJOR_VERSION,
                                    XCB_COMPOSITE_MINOR_VERSION)
            .sequence,
        std::nullopt, &outcome);
    if (version) {
      // Naming a window's pixmap came with 0.2.
      compositeAvailable_ = version->major_version > 0 || version->minor_version >= 2;
    } else if (outcome == x11::X11Connection::Outcome::xError) {
      compositeAvailable_ = false;
    } else {
      TARVO_LOG(platform_screen,
                "the X server did not answer the composite version query; asked again next time");
      return false;
    }
  }
  return *compositeAvailable_;
}

}  // namespace tarvo::screen
