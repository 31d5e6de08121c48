#pragma once
// ISO 8601 internet date-time in UTC with whole seconds ("2026-12-16T07:51:43Z").
// Thread-safe: no shared formatter state.
#include <optional>
#include <string>
#include <string_view>

#include "support/Types.h"

namespace tarvo::iso8601 {

std::string format(Date date);
// Strict: exactly "YYYY-MM-DDTHH:MM:SSZ" with valid field ranges; anything else gives none.
std::optional<Date> parse(std::string_view text);

}  // namespace tarvo::iso8601
