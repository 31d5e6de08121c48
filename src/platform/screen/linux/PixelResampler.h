#pragma once
// From a window's pixels to a picture of any size in one pass on the calling thread: each source
// pixel is read once, averaged over the area a picture pixel covers when shrinking and blended
// between neighbours when growing. Qt's converters and smooth scaling hand big pictures to a
// thread pool, whose start-up a busy machine delays beyond a press's budget.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/screen/Screen.h"

namespace tarvo::screen {

struct PixelRows {
  enum class Format {
    x11Opaque,         // 32-bit X pixels 0xAARRGGBB of depth 24: the top byte means nothing
    x11Premultiplied,  // the same of depth 32: alpha-premultiplied
    rgba,              // an Image's bytes: R, G, B, A, not premultiplied
  };
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;  // bytes from one row to the next
  Format format = Format::rgba;
  bool msbFirst = false;  // X pixels only: the server's image byte order
};

// Whether a picture of this size may be made: both sides 1..32768, at most 2^28 pixels.
bool validPictureSize(int width, int height);

// `source` as exactly `width` x `height` RGBA pixels, not premultiplied; none for a size that is
// not valid or a source that holds no pixels. The picture's bytes go into `into` where it is given:
// memory already mapped costs no page faults to fill.
std::optional<Image> resample(const PixelRows& source, int width, int height, Bytes into = {});

}  // namespace tarvo::screen
