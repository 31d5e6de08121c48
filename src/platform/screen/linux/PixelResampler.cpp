#include "platform/screen/linux/PixelResampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvo::screen {
namespace {

constexpr int kMaxSide = 32768;
constexpr long long kMaxPixels = 1LL << 28;

using Format = PixelRows::Format;

struct Premultiplied {
  std::uint32_t r, g, b, a;
};

template <Format F>
inline Premultiplied read(const std::uint8_t* p, bool msbFirst) {
  if constexpr (F == Format::rgba) {
    const std::uint32_t a = p[3];
    // Rounded division by 255, exact for every product of two bytes.
    auto times = [a](std::uint32_t c) {
      const std::uint32_t t = c * a + 128;
      return (t + (t >> 8)) >> 8;
    };
    return {times(p[0]), times(p[1]), times(p[2]), a};
  } else {
    const std::uint32_t v =
        msbFirst ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                 : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
    const std::uint32_t a = F == Format::x11Opaque ? 255u : v >> 24;
    // A premultiplied channel above its alpha is not a colour; clamp rather than overflow.
    return {std::min((v >> 16) & 0xffu, a), std::min((v >> 8) & 0xffu, a), std::min(v & 0xffu, a), a};
  }
}

inline void write(std::uint8_t* out, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  if (a == 255) {
    out[0] = static_cast<std::uint8_t>(r);
    out[1] = static_cast<std::uint8_t>(g);
    out[2] = static_cast<std::uint8_t>(b);
  } else if (a == 0) {
    out[0] = out[1] = out[2] = 0;
  } else {
    out[0] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (r * 255 + a / 2) / a));
    out[1] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (g * 255 + a / 2) / a));
    out[2] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (b * 255 + a / 2) / a));
  }
  out[3] = static_cast<std::uint8_t>(a);
}

// The source pixels that make one picture pixel along one axis, with their weights (summing to 1).
struct Taps {
  std::vector<int> first;  // per picture pixel: index of its first tap
  std::vector<int> count;
  std::vector<int> source;
  std::vector<float> weight;
};

Taps tapsFor(int from, int to) {
  Taps taps;
  taps.first.reserve(static_cast<std::size_t>(to));
  taps.count.reserve(static_cast<std::size_t>(to));
  auto add = [&](int s, double w) {
    taps.source.push_back(std::clamp(s, 0, from - 1));
    taps.weight.push_back(static_cast<float>(w));
  };
  const double scale = static_cast<double>(from) / to;
  for (int o = 0; o < to; ++o) {
    const auto before = static_cast<int>(taps.source.size());
    if (to < from) {
      // Shrinking: the area of the source this pixel covers, each source pixel by its share.
      const double lo = o * scale;
      const double hi = std::min<double>(from, lo + scale);
      for (int s = static_cast<int>(lo); s < hi; ++s) {
        const double share = std::min<double>(hi, s + 1) - std::max<double>(lo, s);
        if (share > 0) add(s, share / scale);
      }
    } else {
      // Growing (or the same size): between the two nearest source pixels' centres.
      const double centre = std::max(0.0, (o + 0.5) * scale - 0.5);
      const int s = static_cast<int>(centre);
      const double f = centre - s;
      if (f > 0 && s + 1 < from) {
        add(s, 1.0 - f);
        add(s + 1, f);
      } else {
        add(s, 1.0);
      }
    }
    taps.first.push_back(before);
    taps.count.push_back(static_cast<int>(taps.source.size()) - before);
  }
  return taps;
}

template <Format F>
void sameSize(const PixelRows& source, Image& image) {
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* in = source.data + source.stride * static_cast<std::size_t>(y);
    std::uint8_t* out = image.rgba.data() + row * static_cast<std::size_t>(y);
    for (int x = 0; x < image.width; ++x, in += 4, out += 4) {
      if constexpr (F == Format::rgba) {
        std::copy(in, in + 4, out);
      } else {
        const Premultiplied p = read<F>(in, source.msbFirst);
        write(out, p.r, p.g, p.b, p.a);
      }
    }
  }
}

// One source row as premultiplied R, G, B, A bytes.
template <Format F>
void premultiplyRow(const PixelRows& source, int y, std::uint8_t* out) {
  const std::uint8_t* in = source.data + source.stride * static_cast<std::size_t>(y);
  if constexpr (F == Format::x11Opaque) {
    // The common case, kept to byte moves the compiler can run many at a time.
    const int r = source.msbFirst ? 1 : 2, g = source.msbFirst ? 2 : 1, b = source.msbFirst ? 3 : 0;
    for (int x = 0; x < source.width; ++x, in += 4, out += 4) {
      out[0] = in[r];
      out[1] = in[g];
      out[2] = in[b];
      out[3] = 255;
    }
  } else {
    for (int x = 0; x < source.width; ++x, in += 4, out += 4) {
      const Premultiplied p = read<F>(in, source.msbFirst);
      out[0] = static_cast<std::uint8_t>(p.r);
      out[1] = static_cast<std::uint8_t>(p.g);
      out[2] = static_cast<std::uint8_t>(p.b);
      out[3] = static_cast<std::uint8_t>(p.a);
    }
  }
}

// Rows first: the source rows of each picture row are summed into one line (every source pixel
// read about once), then that line is narrowed to the picture's width. The loops over a line are
// plain enough for the compiler to run several channels at once.
template <Format F>
void differentSize(const PixelRows& source, Image& image) {
  const Taps across = tapsFor(source.width, image.width);
  const Taps down = tapsFor(source.height, image.height);
  const std::size_t lineBytes = static_cast<std::size_t>(source.width) * 4;
  std::vector<float> line(lineBytes);
  std::vector<std::uint8_t> bytes(lineBytes);
  int bytesRow = -1;  // the source row `bytes` holds
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y) {
    std::fill(line.begin(), line.end(), 0.0f);
    const auto firstRow = static_cast<std::size_t>(down.first[static_cast<std::size_t>(y)]);
    const auto rows = static_cast<std::size_t>(down.count[static_cast<std::size_t>(y)]);
    for (std::size_t t = firstRow; t < firstRow + rows; ++t) {
      // Neighbouring picture rows share a source row at their border: it is read once.
      if (down.source[t] != bytesRow) {
        bytesRow = down.source[t];
        premultiplyRow<F>(source, bytesRow, bytes.data());
      }
      const float w = down.weight[t];
      float* sum = line.data();
      const std::uint8_t* in = bytes.data();
      for (std::size_t i = 0; i < lineBytes; ++i) sum[i] += w * static_cast<float>(in[i]);
    }
    std::uint8_t* out = image.rgba.data() + row * static_cast<std::size_t>(y);
    for (int x = 0; x < image.width; ++x, out += 4) {
      float c[4] = {0, 0, 0, 0};
      const auto first = static_cast<std::size_t>(across.first[static_cast<std::size_t>(x)]);
      const auto count = static_cast<std::size_t>(across.count[static_cast<std::size_t>(x)]);
      for (std::size_t t = first; t < first + count; ++t) {
        const float w = across.weight[t];
        const float* s = line.data() + static_cast<std::size_t>(across.source[t]) * 4;
        for (int k = 0; k < 4; ++k) c[k] += w * s[k];
      }
      auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
      const std::uint32_t a = byte(c[3]);
      write(out, std::min(byte(c[0]), a), std::min(byte(c[1]), a), std::min(byte(c[2]), a), a);
    }
  }
}

template <Format F>
void fill(const PixelRows& source, Image& image) {
  if (source.width == image.width && source.height == image.height) {
    sameSize<F>(source, image);
  } else {
    differentSize<F>(source, image);
  }
}

}  // namespace

bool validPictureSize(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         static_cast<long long>(width) * height <= kMaxPixels;
}

std::optional<Image> resample(const PixelRows& source, int width, int height, Bytes into) {
  if (!source.data || !validPictureSize(width, height) || !validPictureSize(source.width, source.height) ||
      source.stride < static_cast<std::size_t>(source.width) * 4)
    return std::nullopt;
  Image image;
  image.width = width;
  image.height = height;
  image.rgba = std::move(into);
  image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  switch (source.format) {
    case Format::x11Opaque:
      fill<Format::x11Opaque>(source, image);
      break;
    case Format::x11Premultiplied:
      fill<Format::x11Premultiplied>(source, image);
      break;
    case Format::rgba:
      fill<Format::rgba>(source, image);
      break;
  }
  return image;
}

}  // namespace tarvo::screen
