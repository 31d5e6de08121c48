#include "platform/screen/linux/X11PixelTransfer.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>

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
    TARVO_LOG(platform_screen, "shared memory cannot be handed to this X server; pixels come through the socket");
    return false;
  }
  shared_ = true;
  return true;
}

std::optional<X11PixelTransfer::Pixels> X11PixelTransfer::read(x11::X11Connection& connection,
                                                               xcb_drawable_t drawable, int x, int y, int width,
                                                               int height) {
  if (!validPictureSize(width, height) || width > UINT16_MAX || height > UINT16_MAX) return std::nullopt;
  if (!sharedMemory(connection)) return readPlain(connection, drawable, x, y, width, height);
  if (auto pixels = readShared(connection, drawable, x, y, width, height)) return pixels;
  // Either the drawable is gone, and the plain read gives nothing too, or the server would not
  // use the segment: then every later read goes through the socket.
  auto plain = readPlain(connection, drawable, x, y, width, height);
  if (plain) {
    TARVO_LOG(platform_screen, "the X server refused a shared-memory read; pixels come through the socket");
    shared_ = false;
  }
  return plain;
}

std::optional<X11PixelTransfer::Pixels> X11PixelTransfer::readShared(x11::X11Connection& connection,
                                                                     xcb_drawable_t drawable, int x, int y,
                                                                     int width, int height) {
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  const int fd = memfd_create("tarvo-window-pixels", MFD_CLOEXEC);
  if (fd < 0) return std::nullopt;
  void* mapped = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) mapped = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) {
    close(fd);
    return std::nullopt;
  }
  std::shared_ptr<const void> owner(mapped, [bytes](const void* p) { munmap(const_cast<void*>(p), bytes); });

  xcb_connection_t* c = connection.raw();
  const xcb_shm_seg_t segment = xcb_generate_id(c);
  xcb_shm_attach_fd(c, segment, fd, 0);  // xcb closes the descriptor once it is sent
  const auto cookie = xcb_shm_get_image(c, drawable, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                        static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u,
                                        XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0);
  auto reply = connection.reply<xcb_shm_get_image_reply_t>(cookie.sequence);
  xcb_shm_detach(c, segment);
  xcb_flush(c);
  if (!reply || reply->size < bytes) return std::nullopt;
  auto rows = layoutOf(xcb_get_setup(c), reply->depth, width, height);
  if (!rows) return std::nullopt;
  rows->data = static_cast<const std::uint8_t*>(mapped);
  return Pixels{std::move(owner), *rows};
}

std::optional<X11PixelTransfer::Pixels> X11PixelTransfer::readPlain(x11::X11Connection& connection,
                                                                    xcb_drawable_t drawable, int x, int y,
                                                                    int width, int height) {
  xcb_connection_t* c = connection.raw();
  auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(x),
                              static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                              static_cast<std::uint16_t>(height), ~0u);
  std::shared_ptr<xcb_get_image_reply_t> reply(connection.reply<xcb_get_image_reply_t>(cookie.sequence).release(),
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
