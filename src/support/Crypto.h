#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "support/Types.h"

namespace tarvo::crypto {

std::array<std::uint8_t, 32> sha256(std::string_view data);
// Secure random bytes from getrandom(2); none when the kernel source fails.
std::optional<Bytes> randomBytes(std::size_t count);
// Compares without an early exit, for secrets.
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace tarvo::crypto
