#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvo {

// Optional "+" or "-", then one or more ASCII digits, within the signed 64-bit range; nothing else.
std::optional<std::int64_t> parseInt64(std::string_view text);
// a + b, or the nearest end of the signed 64-bit range when the sum lies beyond it.
std::int64_t addSaturating(std::int64_t a, std::int64_t b);

}  // namespace tarvo
