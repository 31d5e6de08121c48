#pragma once
// A drawable's pixels from the X server. Through shared memory (MIT-SHM, the segment handed over as
// a file descriptor) where the server offers it on a local socket: one small request and reply,
// where GetImage sends megabytes through the socket, which a busy machine drains slowly. Plain
// GetImage elsewhere, and from the first shared-memory read the server refuses on.
#include <xcb/xcb.h>

#include <memory>
#include <optional>

#include "platform/screen/linux/PixelResampler.h"

namespace tarvo::x11 {
class X11Connection;
}

namespace tarvo::screen {

class X11PixelTransfer {
 public:
  enum class Mode { sharedMemoryWhereOffered, plain };

  // Rows that stay readable while this lives.
  struct Pixels {
    std::shared_ptr<const void> owner;
    PixelRows rows;
  };

  explicit X11PixelTransfer(Mode mode) : mode_(mode) {}

  // The caller holds the connection's lock. None when the drawable is gone, the area is empty or
  // not inside it, or its pixels are not 32 bits of depth 24 or 32.
  std::optional<Pixels> read(x11::X11Connection& connection, xcb_drawable_t drawable, int x, int y,
                             int width, int height);
  // Whether reads go through shared memory (the first call asks the server). Caller holds the lock.
  bool sharedMemory(x11::X11Connection& connection);

 private:
  std::optional<Pixels> readShared(x11::X11Connection& connection, xcb_drawable_t drawable, int x, int y,
                                   int width, int height);
  std::optional<Pixels> readPlain(x11::X11Connection& connection, xcb_drawable_t drawable, int x, int y,
                                  int width, int height);

  Mode mode_;
  std::optional<bool> shared_;  // asked once
};

}  // namespace tarvo::screen
