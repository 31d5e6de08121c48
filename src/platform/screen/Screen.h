#pragma once
// The screen: which windows are on it (front to back), one window's pixels, picture encoding and
// the screen-recording permission. Frames are in root (global screen) coordinates, in points.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/Types.h"

namespace tarvo::screen {

struct Frame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Frame&) const = default;
};

struct WindowInfo {
  std::uint64_t id = 0;
  std::optional<int> ownerPid;  // absent when the owning process is unknown
  std::string title;            // valid UTF-8, may be empty
  Frame frame;
  int layer = 0;  // 0 for normal and dialog windows
  bool operator==(const WindowInfo&) const = default;
};

// 8-bit RGBA, rows top to bottom without padding (width * height * 4 bytes).
struct Image {
  int width = 0;
  int height = 0;
  Bytes rgba;
  bool operator==(const Image&) const = default;
};

// Where a window picture's time went: its pixels from the window system, and their conversion
// to the picture's size and layout.
struct PictureTimes {
  double pixelsMs = 0;
  double conversionMs = 0;
};

// Indexes of the normal-layer windows of process `pid` in `windows` (a front-first list), front first.
std::vector<std::size_t> windowsOf(const std::vector<WindowInfo>& windows, int pid);

class Screen {
 public:
  virtual ~Screen() = default;
  // On-screen windows, front first; none when the list cannot be had. Bounded; any thread.
  virtual std::optional<std::vector<WindowInfo>> onScreenWindows() = 0;
  // The id of the window the desktop has given the keyboard focus; none when it names none.
  // Answered by the window system alone, so a busy application cannot hold it up. Bounded; any thread.
  virtual std::optional<std::uint64_t> activeWindow() = 0;
  // Device pixels per point for the display showing the window (1 on a plain X11 display).
  virtual double pixelScale(const WindowInfo& window) = 0;
  // The window's pixels, its whole frame scaled to exactly width x height; none on any failure.
  // Where only part of the frame can be read (off the screen, without a compositing manager) that
  // part at the same scale, so nothing is stretched. `times`, when given, gets the steps' times.
  // Bounded.
  virtual std::optional<Image> windowImage(const WindowInfo& window, int width, int height,
                                           PictureTimes* times = nullptr) = 0;
  virtual std::optional<Image> scaled(const Image& image, int width, int height) = 0;
  // Takes back a picture that is no longer needed: its memory may serve the next one, which then
  // needs no new pages (a busy machine makes mapping them dear).
  virtual void reuse(Image&& picture) { (void)picture; }
  // `quality` from 0 (smallest) to 1 (best). None when no bytes came out.
  virtual std::optional<Bytes> encodeJPEG(const Image& image, double quality) = 0;
  virtual std::optional<Bytes> encodePNG(const Image& image) = 0;
  // Whether this process may read other windows' pixels now, and asking for it.
  virtual bool preflightScreenCapture() = 0;
  virtual bool requestScreenCapture() = 0;
};

}  // namespace tarvo::screen
