#pragma once
// ISO 8601 internet date-time in UTC with whole seconds ("2026-12-16T07:51:43Z").
// Thread-safe: no shared formatter state.
#include <optional>
#include <string>
#include <string_view>

#include "support/Types.h"

namespace tarvo::iso8601 {

// The whole years a Date holds (64-bit nanoseconds reach from 1677-09-21 to 2262-04-11). Dates in
// files outside them are refused, never wrapped.
inline constexpr int kFirstYear = 1678;
inline constexpr int kLastYear = 2261;

std::string format(Date date);
// Strict: exactly "YYYY-MM-DDTHH:MM:SSZ" with valid field ranges and a year from kFirstYear to
// kLastYear; anything else gives none.
std::optional<Date> parse(std::string_view text);

}  // namespace tarvo::iso8601
