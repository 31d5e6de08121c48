/*
 * Answers calls at once from the public fields and logs them for the test to read back as copies.
 * The mutex guards the log and counters; a test writes the public fields without it, so set them
 * before other threads start calling. Pictures carry a size but no pixels, and the encoders turn
 * that size into text, so a test can follow it from windowImage or scaled into the encoded bytes.
 */
#pragma once
// A screen for tests: a window list and permission answers set by the test; records the sizes it
// was asked to picture and the encodings it made. Encoded bytes name what was encoded
// ("JPEG 800x600 q0.8"), so tests can see them without decoding.
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/screen/Screen.h"

namespace tarvo::screen {

class FakeScreen final : public Screen {
 public:
  struct Shot {
    std::uint64_t window;
    int width;
    int height;
    bool operator==(const Shot&) const = default;
  };

  // An empty list means no windows; nullopt plays a list that cannot be had.
  std::optional<std::vector<WindowInfo>> windows = std::vector<WindowInfo>{};
  std::optional<std::uint64_t> active;
  double scale = 1;
  bool permitted = true;
  bool grantOnRequest = false;
  bool failPictures = false;
  bool failEncoding = false;

  std::optional<std::vector<WindowInfo>> onScreenWindows() override {
    std::lock_guard lock(mutex_);
    ++listRequests_;
    return windows;
  }
  std::optional<std::uint64_t> activeWindow() override {
    std::lock_guard lock(mutex_);
    return active;
  }
  double pixelScale(const WindowInfo&) override { return scale; }
  std::optional<Image> windowImage(const WindowInfo& window, int width, int height,
                                   PictureTimes* = nullptr) override {
    std::lock_guard lock(mutex_);
    // Logged before the failure check, so a picture that fails still shows up in shots().
    shots_.push_back({window.id, width, height});
    if (failPictures) return std::nullopt;
    return Image{width, height, {}};
  }
  std::optional<Image> scaled(const Image& image, int width, int height) override {
    std::lock_guard lock(mutex_);
    // An Image carries no window id, so 0 fills that field. failPictures has no effect here.
    scalings_.push_back({0, width, height});
    (void)image;
    return Image{width, height, {}};
  }
  std::optional<Bytes> encodeJPEG(const Image& image, double quality) override {
    std::ostringstream s;
    // Default stream formatting drops trailing zeros: 0.80 gives q0.8 and 1.0 gives q1.
    s << "JPEG " << image.width << "x" << image.height << " q" << quality;
    return encoded(s.str());
  }
  std::optional<Bytes> encodePNG(const Image& image) override {
    std::ostringstream s;
    s << "PNG " << image.width << "x" << image.height;
    return encoded(s.str());
  }
  bool preflightScreenCapture() override {
    std::lock_guard lock(mutex_);
    ++preflights_;
    return permitted;
  }
  bool requestScreenCapture() override {
    std::lock_guard lock(mutex_);
    ++requests_;
    // The grant lasts: later preflights answer true as well. Without grantOnRequest the answer is
    // permitted as it stands.
    if (grantOnRequest) permitted = true;
    return permitted;
  }

  static std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
  std::vector<Shot> shots() const {
    std::lock_guard lock(mutex_);
    return shots_;
  }
  std::vector<Shot> scalings() const {
    std::lock_guard lock(mutex_);
    return scalings_;
  }
  int preflights() const {
    std::lock_guard lock(mutex_);
    return preflights_;
  }
  int requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int listRequests() const {
    std::lock_guard lock(mutex_);
    return listRequests_;
  }

 private:
  std::optional<Bytes> encoded(const std::string& what) {
    // Both encoders end here, so one flag fails JPEG and PNG alike.
    if (failEncoding) return std::nullopt;
    return Bytes(what.begin(), what.end());
  }

  // Mutable so that the const getters can lock it.
  mutable std::mutex mutex_;
  std::vector<Shot> shots_;
  std::vector<Shot> scalings_;
  int preflights_ = 0;
  int requests_ = 0;
  int listRequests_ = 0;
};

}  // namespace tarvo::screen
