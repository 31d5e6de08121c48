/*
 * Turns one window of an application into an encoded picture. capture() checks the preference,
 * then the permission, and only then runs the read on a worker raced against the timeout. The read
 * finds the application, captureWindow() chooses among its windows, pictureOf() fetches the pixels
 * at the size from sizing(), and readWindow() encodes them as JPEG. windowImage() shares the same
 * choice and sizing but gives a PNG and passes neither the preference nor the race. Failures along
 * the way give an empty result. A PictureSteps object, shared by worker and waiter, gathers the
 * times.
 */
#include "capture/ScreenshotCapture.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/prefs/Preferences.h"
#include "support/Log.h"
#include "support/RaceBox.h"
#include "support/Text.h"

namespace tarvo {

namespace {

// Pixel counts from doubles without undefined conversions: not a number gives 1, and every
// count stays within what a picture can have.
int pixelCount(double value) {
  // Written as a negated comparison because every comparison with NaN is false: NaN, zero and
  // negative values all end here.
  if (!(value >= 1)) return 1;
  if (value > 1'000'000) return 1'000'000;
  return static_cast<int>(value);  // truncation toward zero
}

bool near(double a, double b, double tolerance) {
  // False when either number is NaN, so a frame with a NaN in it never matches.
  return std::abs(a - b) <= tolerance;
}

}  // namespace

// ---- window matching ----

std::optional<std::size_t> WindowMatcher::bestMatch(const std::vector<Frame>& frames,
                                                    const std::optional<Frame>& target, double tolerance) {
  if (frames.empty()) return std::nullopt;
  if (target) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const Frame& f = frames[i];
      if (near(f.x, target->x, tolerance) && near(f.y, target->y, tolerance) &&
          near(f.width, target->width, tolerance) && near(f.height, target->height, tolerance)) {
        return i;
      }
    }
  }
  std::size_t best = 0;
  double bestArea = frames[0].width * frames[0].height;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const double area = frames[i].width * frames[i].height;
    // Strictly greater, so that among equal areas the earliest window stays chosen.
    if (area > bestArea) {
      best = i;
      bestArea = area;
    }
  }
  return best;
}

// Works with two index spaces: `frames` runs parallel to `kept`, and `kept` holds positions in
// `windows`. If windows 2 and 3 belong to the process and the second frame wins, bestMatch() gives
// 1 and the result is kept[1], which is 3.
std::optional<std::size_t> ScreenshotCapture::pickWindow(const std::vector<screen::WindowInfo>& windows,
                                                         int pid,
                                                         const std::optional<WindowMatcher::Frame>& focused) {
  const std::vector<std::size_t> kept = screen::windowsOf(windows, pid);
  std::vector<WindowMatcher::Frame> frames;
  for (std::size_t i : kept) frames.push_back(windows[i].frame);
  auto index = WindowMatcher::bestMatch(frames, focused, 1.0);
  if (!index) return std::nullopt;
  return kept[*index];
}

// Converts points to pixels and shrinks both sides by one factor when the longer exceeds the
// limit; it never enlarges. 3000x1000 at scale 1 with limit 1568 has the factor 0.5227 and gives
// 1568x523. 800x600 stays as it is.
ScreenshotCapture::PixelSize ScreenshotCapture::sizing(double widthPoints, double heightPoints, double scale,
                                                       double longestSide) {
  double w = widthPoints * scale;
  double h = heightPoints * scale;
  if (w > 0 && h > 0) {
    const double m = std::max(w, h);
    if (m > longestSide) {
      const double f = longestSide / m;
      w = std::round(w * f);  // halves away from zero
      h = std::round(h * f);
    }
  } else {
    // A window without a usable area (a side that is zero, negative or NaN) is asked for as a
    // square of the longest side.
    w = longestSide;
    h = longestSide;
  }
  // pixelCount() lifts a side that rounded to 0 back to 1, as for 10000x1, whose height becomes
  // 0.16.
  return {pixelCount(w), pixelCount(h)};
}

// ---- focused window ----

std::optional<WindowMatcher::Frame> ScreenshotCapture::axFocusedWindowFrame(ax::Accessibility& accessibility,
                                                                            int pid) {
  if (!accessibility.isProcessTrusted()) return std::nullopt;
  auto application = accessibility.applicationElement(static_cast<pid_t>(pid));
  if (!application) return std::nullopt;
  // Set before the first query, because a busy application may be slow to answer; the window
  // element gets its own limit below.
  application->setMessagingTimeout(kFocusedFrameTimeout);
  auto window = application->element(ax::kFocusedWindow);
  if (!window) return std::nullopt;
  window->setMessagingTimeout(kFocusedFrameTimeout);
  auto position = window->point(ax::kPosition);
  if (!position) return std::nullopt;
  auto size = window->size(ax::kSize);
  if (!size) return std::nullopt;
  return WindowMatcher::Frame{position->x, position->y, size->width, size->height};
}

// The per-element timeouts bound single queries, while this race bounds the whole lookup. The
// lambda holds its own shared_ptr, so the interface stays alive for a worker that is still asking
// after the budget has run out.
std::optional<WindowMatcher::Frame> ScreenshotCapture::focusedWindowFrame(
    std::shared_ptr<ax::Accessibility> accessibility, int pid, double budget) {
  if (!accessibility) return std::nullopt;
  return raceBlockingRun<std::optional<WindowMatcher::Frame>>(
      [accessibility, pid] { return axFocusedWindowFrame(*accessibility, pid); }, Seconds(budget),
      std::nullopt);
}

// ---- picturing a window ----

ScreenshotCapture::WindowShot ScreenshotCapture::captureWindow(const ScreenServices& services, int pid,
                                                               bool usePixelScale, double longestSide,
                                                               WindowChoice choice, PictureSteps* steps) {
  // Checked before the windows are listed, so that nothing is asked of the screen without the
  // permission.
  if (!services.screen || !services.screen->preflightScreenCapture()) return {};
  const auto listing = std::chrono::steady_clock::now();
  auto windows = services.screen->onScreenWindows();
  if (!windows) return {};
  // The windowList step is noted only once a window is chosen, so its time covers the listing and
  // the choice, including any accessibility lookup. It stays unset when no window is found.
  auto picture = [&](const screen::WindowInfo& window) {
    if (steps) steps->noteSince(PictureSteps::Step::windowList, listing);
    return pictureOf(services, window, usePixelScale, longestSide, steps);
  };
  if (choice == WindowChoice::frontMost) {
    const auto own = screen::windowsOf(*windows, pid);
    if (own.empty()) return {};
    // Relies on the list running from front to back: the first window of the process is the
    // front-most.
    return picture((*windows)[own.front()]);
  }

  // The window system names the focused window without waiting on the application, which may be
  // too busy to answer its accessibility bus within the whole budget.
  if (auto active = services.screen->activeWindow()) {
    // The active window counts only if it belongs to this process; otherwise the accessibility
    // lookup below decides.
    for (std::size_t i : screen::windowsOf(*windows, pid)) {
      if ((*windows)[i].id == *active) return picture((*windows)[i]);
    }
    // Neither the window nor the X server names its process (a remote client): the active window
    // is still the one in front.
    if (pid <= 0) {
      for (const auto& window : *windows) {
        if (window.id == *active && !window.ownerPid && window.layer == 0) return picture(window);
      }
    }
  }

  // Last resort: without a frame, or with one that matches no window, pickWindow() takes the
  // largest window of the process.
  const auto focused = focusedWindowFrame(services.accessibility, pid, services.focusedFrameBudget);
  auto index = pickWindow(*windows, pid, focused);
  if (!index) return {};
  return picture((*windows)[*index]);
}

ScreenshotCapture::WindowShot ScreenshotCapture::pictureOf(const ScreenServices& services,
                                                           const screen::WindowInfo& window,
                                                           bool usePixelScale, double longestSide,
                                                           PictureSteps* steps) {
  double scale = 1.0;
  if (usePixelScale) {
    const double s = services.screen->pixelScale(window);
    scale = s >= 1.0 ? s : 1.0;  // also for a scale that is not a number
  }
  // The picture is requested at its final size, so readWindow() has nothing left to scale.
  const PixelSize size = sizing(window.frame.width, window.frame.height, scale, longestSide);
  screen::PictureTimes times;
  auto picture = services.screen->windowImage(window, size.width, size.height, &times);
  // Noted before the result is checked, so that a failed picture leaves its times too.
  if (steps) {
    steps->note(PictureSteps::Step::pixels, times.pixelsMs);
    steps->note(PictureSteps::Step::conversion, times.conversionMs);
  }
  if (!picture) return {};
  return {std::move(picture), window};
}

// ---- the reader ----

ScreenshotCapture::ScreenshotCapture(PreferenceDomain& preferences, PermissionCheck hasPermission, Read read)
    : preferences_(&preferences), hasPermission_(std::move(hasPermission)), read_(std::move(read)) {}

// Both lambdas hold shared pointers to the services by value, so a worker that outlasts the reader
// still has them.
ScreenshotCapture ScreenshotCapture::live(PreferenceDomain& preferences, ScreenServices services,
                                          std::optional<int> targetPid) {
  auto screen = services.screen;
  return ScreenshotCapture(
      preferences, [screen] { return screen && screen->preflightScreenCapture(); },
      [services, targetPid](ImageReadingConsent consent, PictureSteps& steps) {
        return targetPid ? readApplicationWindow(services, *targetPid, consent, &steps)
                         : readFrontWindow(services, consent, &steps);
      });
}

bool ScreenshotCapture::imageReadingEnabled(PreferenceDomain& preferences) {
  if (!preferences.value(kReadScreensAsImagesKey)) return true;
  // A stored value without a boolean reading, such as an object, counts as off; only an absent one
  // means on.
  return preferences.boolean(kReadScreensAsImagesKey).value_or(false);
}

bool ScreenshotCapture::requestAccess(screen::Screen& screen) {
  return screen.requestScreenCapture();
}

// The gates run on the calling thread, outside the timeout, and the cheaper refusal by preference
// comes before the permission is asked about.
std::optional<Capture> ScreenshotCapture::capture(Seconds timeout) {
  if (!imageReadingEnabled(*preferences_)) return std::nullopt;
  if (!hasPermission_ || !hasPermission_()) return std::nullopt;
  if (!read_) return std::nullopt;
  // Shared because a worker cut by the timeout goes on noting steps after this method has
  // returned.
  auto steps = std::make_shared<PictureSteps>();
  auto capture = raceBlockingRun<std::optional<Capture>>(
      [read = read_, steps] {
        steps->noteSince(PictureSteps::Step::start, steps->begun());
        // Ends the steps also when the read throws.
        std::shared_ptr<void> end(nullptr, [steps](void*) { steps->finished(); });
        return read(ImageReadingConsent(), *steps);
      },
      timeout, std::nullopt);
  // Called whether or not the read was in time; PictureSteps tells the two cases apart.
  steps->waited(timeout);
  return capture;
}

std::optional<Capture> ScreenshotCapture::readFrontWindow(const ScreenServices& services, ImageReadingConsent,
                                                          PictureSteps* steps) {
  if (!services.workspace || !services.screen) return std::nullopt;
  const auto asked = std::chrono::steady_clock::now();
  auto app = services.workspace->frontmostApplication();
  // Noted before the check, so that the time is kept even when no application is found.
  if (steps) steps->noteSince(PictureSteps::Step::frontWindow, asked);
  if (!app) return std::nullopt;
  return readWindow(services, *app, WindowChoice::focused, steps);
}

std::optional<Capture> ScreenshotCapture::readApplicationWindow(const ScreenServices& services, int pid,
                                                                ImageReadingConsent, PictureSteps* steps) {
  if (!services.workspace || !services.screen) return std::nullopt;
  const auto asked = std::chrono::steady_clock::now();
  auto app = services.workspace->runningApplication(pid);
  if (steps) steps->noteSince(PictureSteps::Step::frontWindow, asked);
  if (!app) return std::nullopt;
  // An application that is not in front has no focused window; its front-most one is what it shows.
  return readWindow(services, *app, WindowChoice::frontMost, steps);
}

std::optional<Capture> ScreenshotCapture::readWindow(const ScreenServices& services,
                                                     const RunningApplication& app, WindowChoice choice,
                                                     PictureSteps* steps) {
  // No pixel scale here: the JPEG has at most one pixel per point, within 1568 on the longer side.
  auto shot = captureWindow(services, app.pid, false, kCaptureLongestSide, choice, steps);
  if (!shot.picture) return std::nullopt;
  const auto encoding = std::chrono::steady_clock::now();
  auto jpeg = services.screen->encodeJPEG(*shot.picture, kJPEGQuality);
  if (steps) steps->noteSince(PictureSteps::Step::jpeg, encoding);
  // The image is given back once encoding is done with it, and before the result is checked, so
  // that a failed encoding returns it too. `shot.picture` must not be read after this.
  services.screen->reuse(std::move(*shot.picture));
  if (!jpeg || jpeg->empty()) return std::nullopt;

  Capture capture;
  capture.appName = text::sanitizeUtf8(app.localizedName);
  capture.bundleID = text::sanitizeUtf8(app.bundleID);
  capture.windowTitle = shot.window ? text::sanitizeUtf8(shot.window->title) : std::string();
  capture.path = CapturePath::screenshot;
  capture.imageJPEG = std::move(*jpeg);
  return capture;
}

std::optional<Bytes> ScreenshotCapture::windowImage(const ScreenServices& services, int pid) {
  auto shot = captureWindow(services, pid, true, kPictureLongestSide);
  if (!shot.picture) return std::nullopt;
  // captureWindow() already kept to the same limit; pngData() redraws only if the image that came
  // back is larger. It borrows the picture, so that it can be handed back afterwards.
  auto png = pngData(*services.screen, *shot.picture, kPictureLongestSide);
  services.screen->reuse(std::move(*shot.picture));
  return png;
}

std::optional<Bytes> ScreenshotCapture::pngData(screen::Screen& screen, const screen::Image& picture,
                                                double maxDimension) {
  if (picture.width <= 0 || picture.height <= 0) return std::nullopt;
  const double longer = std::max(picture.width, picture.height);
  std::optional<Bytes> png;
  // A limit of zero or less means no limit.
  if (longer > maxDimension && maxDimension > 0) {
    // Rounded down, unlike sizing(), but held at 1: a 1x4000 picture with limit 1600 would be 0.4
    // wide and becomes 1x1600.
    const int width = std::max(1, static_cast<int>(std::floor(picture.width * maxDimension / longer)));
    const int height = std::max(1, static_cast<int>(std::floor(maxDimension / longer * picture.height)));
    const auto smaller = screen.scaled(picture, width, height);
    if (!smaller) return std::nullopt;
    png = screen.encodePNG(*smaller);
  } else {
    png = screen.encodePNG(picture);
  }
  if (!png || png->empty()) return std::nullopt;
  return png;
}

}  // namespace tarvo
