#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvo {

// Optional "+" or "-", then one or more ASCII digits, within the signed 64-bit range; nothing else.
std::optional<std::int64_t> parseInt64(std::string_view text);

}  // namespace tarvo
