#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "support/Types.h"

namespace tarvo::base64 {

std::string encode(const Bytes& data);                  // standard alphabet, padded
std::optional<Bytes> decode(std::string_view text);     // strict: padding required, no white space
std::string encodeUrl(const Bytes& data);               // "-" and "_", no padding
std::optional<Bytes> decodeUrl(std::string_view text);  // strict: no padding, no other characters

inline std::string encode(std::string_view s) {
  return encode(Bytes(s.begin(), s.end()));
}
inline std::string encodeUrl(std::string_view s) {
  return encodeUrl(Bytes(s.begin(), s.end()));
}

}  // namespace tarvo::base64
