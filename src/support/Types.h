#pragma once
// Plain value types shared by every folder.
#include <chrono>
#include <cstdint>
#include <vector>

namespace tarvo {

using Bytes = std::vector<std::uint8_t>;
// A point in wall-clock time; dates in files and logs are whole seconds in UTC.
using Date = std::chrono::system_clock::time_point;
using Seconds = std::chrono::duration<double>;

}  // namespace tarvo
