#pragma once
// Contrast of two colours as the accessibility guidelines measure it (1:1 to 21:1), for tests that
// check rendered pixels. Colours are 0xRRGGBB; alpha is the caller's business.
#include <algorithm>
#include <cmath>

namespace tarvo::testing {

inline double relativeLuminance(unsigned rgb) {
  auto channel = [](unsigned v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel((rgb >> 16) & 0xFF) + 0.7152 * channel((rgb >> 8) & 0xFF) + 0.0722 * channel(rgb & 0xFF);
}

inline double contrastRatio(unsigned a, unsigned b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace tarvo::testing
