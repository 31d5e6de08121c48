#pragma once
// The screenshot reader: a picture of the frontmost application's window (or of a given
// application's front-most window), as a JPEG inside a Capture without text. Gated by the
// "readScreensAsImages" preference and the screen-recording permission. Also gives the assistant
// server a PNG of a given process's window, scaled to its size limit.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "capture/PictureSteps.h"
#include "core/Capture.h"
#include "platform/ax/Accessibility.h"
#include "platform/screen/Screen.h"
#include "platform/workspace/Workspace.h"

namespace tarvo {

class PreferenceDomain;

inline constexpr std::string_view kReadScreensAsImagesKey = "readScreensAsImages";

// Proof that both gates passed; only ScreenshotCapture::capture makes one.
class ImageReadingConsent {
 private:
  ImageReadingConsent() = default;
  friend class ScreenshotCapture;
  friend struct ImageReadingConsentForTests;
};

struct WindowMatcher {
  using Frame = screen::Frame;
  // The first frame within `tolerance` of the target in all four numbers; else (or without a
  // target) the largest by area, the earliest among equals. None for an empty list.
  static std::optional<std::size_t> bestMatch(const std::vector<Frame>& frames,
                                              const std::optional<Frame>& target, double tolerance);
};

// What the screenshot reader reads with. The accessibility interface may be null (no focused-
// window lookup: the largest window is taken). Every service must outlive the worker threads.
struct ScreenServices {
  std::shared_ptr<screen::Screen> screen;
  std::shared_ptr<ax::Accessibility> accessibility;
  std::shared_ptr<Workspace> workspace;
  // How long the focused-window lookup may take (tests lengthen it to stay deterministic).
  double focusedFrameBudget = 0.1;
};

class ScreenshotCapture final : public CaptureSource {
 public:
  using PermissionCheck = std::function<bool()>;
  // Notes its steps, so that a read its budget cuts leaves their times in the log.
  using Read = std::function<std::optional<Capture>(ImageReadingConsent, PictureSteps&)>;

  static constexpr double kCaptureLongestSide = 1568;
  static constexpr double kPictureLongestSide = 1600;
  static constexpr double kJPEGQuality = 0.8;
  static constexpr double kFocusedFrameBudget = 0.1;
  static constexpr float kFocusedFrameTimeout = 0.1f;

  // `preferences` holds the "readScreensAsImages" switch, read at every capture.
  ScreenshotCapture(PreferenceDomain& preferences, PermissionCheck hasPermission, Read read);
  // The production reader: the screen's preflight and readFrontWindow, or readApplicationWindow
  // of process `targetPid` when one is given.
  static ScreenshotCapture live(PreferenceDomain& preferences, ScreenServices services,
                                std::optional<int> targetPid = std::nullopt);

  std::optional<Capture> capture(Seconds timeout) override;

  // "readScreensAsImages": absent means true; otherwise its boolean reading.
  static bool imageReadingEnabled(PreferenceDomain& preferences);
  static bool requestAccess(screen::Screen& screen);

  static std::optional<Capture> readFrontWindow(const ScreenServices& services, ImageReadingConsent,
                                                PictureSteps* steps = nullptr);
  // The front-most window (in the stacking order) of process `pid`, in front or not.
  static std::optional<Capture> readApplicationWindow(const ScreenServices& services, int pid,
                                                      ImageReadingConsent, PictureSteps* steps = nullptr);
  // PNG of `pid`'s best-matching window at the display's pixel scale, at most 1600 pixels on the
  // longer side; none on any failure. Checks no preference (its caller decides).
  static std::optional<Bytes> windowImage(const ScreenServices& services, int pid);
  // PNG of the picture, redrawn to fit `maxDimension` on its longer side when larger; none for an
  // empty picture or when scaling or encoding fails.
  static std::optional<Bytes> pngData(screen::Screen& screen, const screen::Image& picture,
                                      double maxDimension);

  struct WindowShot {
    std::optional<screen::Image> picture;
    std::optional<screen::WindowInfo> window;
  };
  // Which of the process's windows is pictured: the focused one (the window system's active window,
  // else the one accessibility names focused, else the largest), or the front-most in the stacking
  // order. For a process nobody can name (`pid` 0), the active window when its owner is unknown too.
  enum class WindowChoice { focused, frontMost };
  static WindowShot captureWindow(const ScreenServices& services, int pid, bool usePixelScale,
                                  double longestSide, WindowChoice choice = WindowChoice::focused,
                                  PictureSteps* steps = nullptr);

  struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
  };
  static PixelSize sizing(double widthPoints, double heightPoints, double scale, double longestSide);
  static std::optional<std::size_t> pickWindow(const std::vector<screen::WindowInfo>& windows, int pid,
                                               const std::optional<WindowMatcher::Frame>& focused);
  // The focused window's frame through accessibility, given at most `budget` seconds.
  static std::optional<WindowMatcher::Frame> focusedWindowFrame(
      std::shared_ptr<ax::Accessibility> accessibility, int pid, double budget = kFocusedFrameBudget);
  static std::optional<WindowMatcher::Frame> axFocusedWindowFrame(ax::Accessibility& accessibility, int pid);

 private:
  static std::optional<Capture> readWindow(const ScreenServices& services, const RunningApplication& app,
                                           WindowChoice choice, PictureSteps* steps);
  static WindowShot pictureOf(const ScreenServices& services, const screen::WindowInfo& window,
                              bool usePixelScale, double longestSide, PictureSteps* steps);

  PreferenceDomain* preferences_;
  PermissionCheck hasPermission_;
  Read read_;
};

}  // namespace tarvo
