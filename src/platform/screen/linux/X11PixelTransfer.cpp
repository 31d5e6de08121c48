#include "platform/screen/linux/X11PixelTransfer.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/workspace/linux/X11Connection.h"
#include "support/Log.h"

namespace tarvo::screen {
namespace {

// How the server lays out pixels of `depth`: the 32-bit layouts servers use for depths 24 and 32;
// none for anything else.
std::optional<PixelRows> layoutOf(const xcb_setup_t* setup, std::uint8_t depth, int width, int height) {
  if (depth != 24 && depth != 32) {
    TARVO_LOG(platform_screen, "window pixels: unsupported depth ", static_cast<int>(depth));
    return std::nullopt;
  }
  bool bpp32 = false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
    if (it.data->depth == depth && it.data->bits_per_pixel == 32) bpp32 = true;
  }
  if (!bpp32) {
    TARVO_LOG(platform_screen, "window pixels: depth ", static_cast<int>(depth), " is not 32 bits per pixel");
    return std::nullopt;
  }
  PixelRows rows;
  rows.width = width;
  rows.height = height;
  rows.stride = static_cast<std::size_t>(width) * 4;
  rows.format = depth == 32 ? PixelRows::Format::x11Premultiplied : PixelRows::Format::x11Opaque;
  rows.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  return rows;
}

bool localSocket(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.ss_family == AF_UNIX;
}

}  // namespace

// A memfd segment the X server writes pixels into: a descriptor leaves nothing behind when the
// app dies, and never names a segment on another machine. Mapped here for reading.
class SharedSegment {
 public:
  // A segment of `bytes` attached to the server (xcb sends the descriptor, then closes it); none,
  // with the local reason logged, when the memory cannot be had.
  static std::shared_ptr<SharedSegment> make(x11::X11Connection& connection, std::size_t bytes) {
    const int fd = memfd_create("tarvo-window-pixels", MFD_CLOEXEC);
    if (fd < 0) {
      TARVO_LOG(platform_screen, "no shared-memory segment for window pixels: memfd_create failed (errno ",
                errno, ")");
      return nullptr;
    }
    void* mapped = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
      mapped = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
      TARVO_LOG(platform_screen, "no shared-memory segment for window pixels: ", bytes,
                " bytes could not be mapped (errno ", errno, ")");
      close(fd);
      return nullptr;
    }
    auto segment =
        std::shared_ptr<SharedSegment>(new SharedSegment(xcb_generate_id(connection.raw()), mapped, bytes));
    // Errors of this request come as events; a refused segment shows as the image request's error.
    xcb_shm_attach_fd(connection.raw(), segment->id, fd, 0);
    return segment;
  }
  ~SharedSegment() { munmap(mapped_, bytes); }
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;

  void detach(x11::X11Connection& connection) {
    xcb_shm_detach(connection.raw(), id);
    xcb_flush(connection.raw());
  }
  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(mapped_); }

  const xcb_shm_seg_t id;
  const std::size_t bytes;
  // Set while a picture's rows in it are read; cleared, from any thread, when they are let go.
  std::atomic<bool> taken{false};

 private:
  SharedSegment(xcb_shm_seg_t segment, void* mapped, std::size_t size)
      : id(segment), bytes(size), mapped_(mapped) {}
  void* mapped_;
};

X11PixelTransfer::X11PixelTransfer(Mode mode) : mode_(mode) {}
X11PixelTransfer::~X11PixelTransfer() = default;  // the server lets go of a segment with the connection

bool X11PixelTransfer::sharedMemory(x11::X11Connection& connection) {
  if (mode_ == Mode::plain) return false;
  if (shared_) return *shared_;
  shared_ = false;
  xcb_connection_t* c = connection.raw();
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_shm_id);
  if (!extension || !extension->present) {
    TARVO_LOG(platform_screen, "the X server has no shared-memory extension; pixels come through the socket");
    return false;
  }
  auto version = connection.reply<xcb_shm_query_version_reply_t>(xcb_shm_query_version(c).sequence);
  // Segments handed over as file descriptors came with 1.2, and descriptors pass only over a local
  // socket.
  if (!version || version->major_version < 1 || (version->major_version == 1 && version->minor_version < 2) ||
      !localSocket(connection.fileDescriptor())) {
    TARVO_LOG(platform_screen,
              "shared memory cannot be handed to this X server; pixels come through the socket");
    return false;
  }
  shared_ = true;
  return true;
}

std::size_t X11PixelTransfer::keptBytes() const {
  return kept_ ? kept_->bytes : 0;
}

std::optional<X11PixelTransfer::Pixels> X11PixelTransfer::read(x11::X11Connection& connection,
                                                               xcb_drawable_t drawable, int x, int y,
                                                               int width, int height) {
  if (!validPictureSize(width, height) || width > UINT16_MAX || height > UINT16_MAX) return std::nullopt;
  if (!sharedMemory(connection)) return readPlain(connection, drawable, x, y, width, height);
  SharedRead shared = readShared(connection, drawable, x, y, width, height);
  if (shared.pixels) return std::move(shared.pixels);
  // Only the server's refusal gives up shared memory: a local shortage or a slow answer costs this
  // picture alone its shared path. An error also comes for a drawable that is gone, and then the
  // plain read gives nothing too.
  auto plain = readPlain(connection, drawable, x, y, width, height);
  if (plain && shared.failure == Failure::refused) {
    TARVO_LOG(platform_screen, "the X server refused a shared-memory read; pixels come through the socket");
    shared_ = false;
    dropKept(connection);
  } else if (plain && shared.failure == Failure::timedOut) {
    TARVO_LOG(platform_screen,
              "a shared-memory read was not answered in time; this picture came through the socket");
  } else if (plain && shared.failure == Failure::local) {
    TARVO_LOG(platform_screen, "no shared memory for this picture; it came through the socket");
  }
  return plain;
}

std::shared_ptr<SharedSegment> X11PixelTransfer::segmentFor(x11::X11Connection& connection, std::size_t bytes,
                                                            bool& own) {
  own = false;
  if (kept_ && kept_->taken.load()) {
    // Another picture's rows are still read from it: writing there would change them.
    own = true;
    auto segment = SharedSegment::make(connection, bytes);
    if (segment) segment->taken = true;
    return segment;
  }
  if (!kept_ || kept_->bytes < bytes) {
    dropKept(connection);
    kept_ = SharedSegment::make(connection, bytes);
    if (!kept_) return nullptr;
  }
  kept_->taken = true;
  return kept_;
}

void X11PixelTransfer::dropKept(x11::X11Connection& connection) {
  if (!kept_) return;
  kept_->detach(connection);
  kept_.reset();  // the mapping goes with the last picture still reading it
}

X11PixelTransfer::SharedRead X11PixelTransfer::readShared(x11::X11Connection& connection,
                                                          xcb_drawable_t drawable, int x, int y, int width,
                                                          int height) {
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  bool own = false;
  std::shared_ptr<SharedSegment> segment = segmentFor(connection, bytes, own);
  if (!segment) return {std::nullopt, Failure::local};
  // The rows are the segment's until the picture lets them go; then the next read may write there.
  std::shared_ptr<const void> lease(segment->data(), [segment](const void*) { segment->taken = false; });

  xcb_connection_t* c = connection.raw();
  const auto cookie =
      xcb_shm_get_image(c, drawable, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                        static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u,
                        XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id, 0);
  x11::X11Connection::Outcome outcome = x11::X11Connection::Outcome::answered;
  auto reply = connection.reply<xcb_shm_get_image_reply_t>(cookie.sequence, std::nullopt, &outcome);
  if (own) segment->detach(connection);
  if (!reply) {
    // An answer still on its way would write into the segment while a later picture reads it: the
    // segment goes. After an error it may never have been attached.
    if (!own) dropKept(connection);
    return {std::nullopt, outcome == x11::X11Connection::Outcome::xError     ? Failure::refused
                          : outcome == x11::X11Connection::Outcome::answered ? Failure::none
                                                                             : Failure::timedOut};
  }
  if (reply->size < bytes) return {};
  auto rows = layoutOf(xcb_get_setup(c), reply->depth, width, height);
  if (!rows) return {};
  rows->data = segment->data();
  return {Pixels{std::move(lease), *rows}, Failure::none};
}

std::optional<X11PixelTransfer::Pixels> X11PixelTransfer::readPlain(x11::X11Connection& connection,
                                                                    xcb_drawable_t drawable, int x, int y,
                                                                    int width, int height) {
  xcb_connection_t* c = connection.raw();
  auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(x),
                              static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                              static_cast<std::uint16_t>(height), ~0u);
  std::shared_ptr<xcb_get_image_reply_t> reply(
      connection.reply<xcb_get_image_reply_t>(cookie.sequence).release(),
      [](xcb_get_image_reply_t* r) { std::free(r); });
  if (!reply) return std::nullopt;
  auto rows = layoutOf(xcb_get_setup(c), reply->depth, width, height);
  if (!rows) return std::nullopt;
  const int length = xcb_get_image_data_length(reply.get());
  if (length < 0 || static_cast<std::size_t>(length) < rows->stride * static_cast<std::size_t>(height))
    return std::nullopt;
  rows->data = xcb_get_image_data(reply.get());
  return Pixels{std::move(reply), *rows};
}

}  // namespace tarvo::screen
