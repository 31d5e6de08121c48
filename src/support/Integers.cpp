/*
 * Parses and adds signed 64-bit integers without ever overflowing.
 */
#include "support/Integers.h"

#include <limits>

namespace tarvo {

std::optional<std::int64_t> parseInt64(std::string_view text) {
  bool negative = false;
  std::size_t i = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  // Accumulate as a negative number: its range is one larger, so INT64_MIN parses without overflow.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    // kMin / 10 is -922337203685477580 and the remainder is -8, so at that value a last digit of 8
    // fits and 9 does not.
    if (value < kMin / 10 || (value == kMin / 10 && digit > -(kMin % 10))) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // 9223372036854775808 without a minus reaches kMin, which has no positive counterpart.
    if (value == kMin) return std::nullopt;
    value = -value;
  }
  return value;
}

std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // Only operands of the same sign can overflow, so the sign of b tells which end was passed.
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace tarvo
