#pragma once
// The X11 screen: the window manager's stacking list (front first), one window's pixels through
// XComposite when a compositing manager runs (else the window's visible area of the root), read
// through shared memory where the server allows it, and pictures scaled in one pass and encoded
// through QImage (QtGui needs no display for that).
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen/Screen.h"
#include "platform/screen/linux/X11PixelTransfer.h"

namespace tarvo::x11 {
class X11Connection;
}

namespace tarvo::screen {

// The stacking layer for a window of these _NET_WM_WINDOW_TYPE names (first known one wins) with
// or without _NET_WM_STATE_ABOVE: 0 for normal and dialog windows, the usual higher layers for
// panels, docks, menus and the like, below 0 for the desktop.
int windowLayer(const std::vector<std::string>& typeNames, bool above);

class X11Screen final : public Screen {
 public:
  // Without an X server no window is listed and no picture taken; scaling and encoding still work.
  explicit X11Screen(X11PixelTransfer::Mode transfer = X11PixelTransfer::Mode::sharedMemoryWhereOffered,
                     const char* display = nullptr);
  ~X11Screen() override;
  X11Screen(const X11Screen&) = delete;
  X11Screen& operator=(const X11Screen&) = delete;

  bool connected() const { return connection_ != nullptr; }
  // Whether a compositing manager owns _NET_WM_CM_S<screen>.
  bool compositorRunning();
  // Whether window pixels come through shared memory rather than the socket.
  bool sharedMemory();
  // The bytes of shared memory kept for the next picture (0 when none).
  std::size_t keptPixelBytes();

  std::optional<std::vector<WindowInfo>> onScreenWindows() override;
  std::optional<std::uint64_t> activeWindow() override;
  double pixelScale(const WindowInfo& window) override;
  std::optional<Image> windowImage(const WindowInfo& window, int width, int height,
                                   PictureTimes* times = nullptr) override;
  std::optional<Image> scaled(const Image& image, int width, int height) override;
  void reuse(Image&& picture) override;
  std::optional<Bytes> encodeJPEG(const Image& image, double quality) override;
  std::optional<Bytes> encodePNG(const Image& image) override;
  bool preflightScreenCapture() override { return true; }
  bool requestScreenCapture() override { return true; }

 private:
  bool compositeAvailable();
  Bytes takeSpare();

  std::unique_ptr<x11::X11Connection> connection_;
  X11PixelTransfer transfer_;
  std::optional<bool> compositeAvailable_;  // kept once the server answered
  // Memory kept mapped from one picture to the next: fresh pages cost a fault each, which a busy
  // machine makes dear. A used picture's bytes, and the JPEG encoder's rows.
  std::mutex spareMutex_;
  Bytes spare_;
  std::mutex jpegRowsMutex_;
  Bytes jpegRows_;
};

}  // namespace tarvo::screen
