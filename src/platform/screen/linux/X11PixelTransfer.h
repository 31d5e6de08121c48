#pragma once
// A drawable's pixels from the X server. Through shared memory (MIT-SHM, the segment handed over as
// a file descriptor) where the server offers it on a local socket: one small request and reply,
// where GetImage sends megabytes through the socket, which a busy machine drains slowly. Plain
// GetImage elsewhere, and from the first shared-memory read the server refuses on.
//
// One segment is kept attached with its pages: the server faulting in a new segment's pages cost
// most of a picture on some machines. It grows to the largest picture read and is given back with
// the connection. A read that finds it still being converted uses a segment of its own.
#include <xcb/xcb.h>

#include <memory>
#include <optional>

#include "platform/screen/linux/PixelResampler.h"

namespace tarvo::x11 {
class X11Connection;
}

namespace tarvo::screen {

class SharedSegment;

class X11PixelTransfer {
 public:
  enum class Mode { sharedMemoryWhereOffered, plain };

  // Rows that stay readable, and unwritten, while `owner` lives.
  struct Pixels {
    std::shared_ptr<const void> owner;
    PixelRows rows;
  };

  explicit X11PixelTransfer(Mode mode);
  ~X11PixelTransfer();
  X11PixelTransfer(const X11PixelTransfer&) = delete;
  X11PixelTransfer& operator=(const X11PixelTransfer&) = delete;

  // The caller holds the connection's lock. None when the drawable is gone, the area is empty or
  // not inside it, or its pixels are not 32 bits of depth 24 or 32.
  std::optional<Pixels> read(x11::X11Connection& connection, xcb_drawable_t drawable, int x, int y, int width,
                             int height);
  // Whether reads go through shared memory (the first call asks the server). Caller holds the lock.
  bool sharedMemory(x11::X11Connection& connection);
  // Bytes of the segment kept for the next read; 0 when none is. Caller holds the lock.
  std::size_t keptBytes() const;

 private:
  enum class Failure { none, local, refused, timedOut };
  struct SharedRead {
    std::optional<Pixels> pixels;
    Failure failure = Failure::none;
  };

  SharedRead readShared(x11::X11Connection& connection, xcb_drawable_t drawable, int x, int y, int width,
                        int height);
  std::optional<Pixels> readPlain(x11::X11Connection& connection, xcb_drawable_t drawable, int x, int y,
                                  int width, int height);
  // The kept segment when it is free and large enough (grown when it is free and too small), else
  // one for this read alone; none when no segment could be made here.
  std::shared_ptr<SharedSegment> segmentFor(x11::X11Connection& connection, std::size_t bytes, bool& own);
  void dropKept(x11::X11Connection& connection);

  Mode mode_;
  std::optional<bool> shared_;  // asked once
  std::shared_ptr<SharedSegment> kept_;
};

}  // namespace tarvo::screen
