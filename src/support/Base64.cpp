/*
 * Converts between bytes and Base64 text in two alphabets. Each public function picks an alphabet
 * and a padding rule, then leaves the bit work to the shared encodeWith or decodeWith. The padded
 * decode strips up to two '=' first, because decodeWith treats '=' like any other character
 * outside the alphabet. The reverse tables are built on first use and only read afterwards.
 */
#include "support/Base64.h"

#include <array>

namespace tarvo::base64 {
namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Maps a byte value to its 6-bit index, with -1 for characters outside the alphabet.
std::array<int, 256> reverseTable(const char* alphabet) {
  std::array<int, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
  return table;
}

std::string encodeWith(const Bytes& data, const char* alphabet, bool pad) {
  std::string out;
  // Room for four characters per started group of three: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  std::size_t rest = data.size() - i;
  if (rest == 1) {
    std::uint32_t v = std::uint32_t{data[i]} << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (pad) out += "==";
  } else if (rest == 2) {
    std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

// Decodes complete groups plus an unpadded tail of 2 or 3 characters; the unused low bits of
// the tail must be zero so every byte string has exactly one encoding.
std::optional<Bytes> decodeWith(std::string_view text, const std::array<int, 256>& table) {
  // One leftover character holds only 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::size_t i = 0;
  // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
  auto at = [&](std::size_t k) { return table[static_cast<unsigned char>(text[k])]; };
  for (; i + 4 <= text.size(); i += 4) {
    int a = at(i), b = at(i + 1), c = at(i + 2), d = at(i + 3);
    // OR keeps the sign bit of a -1, so one test catches a bad character in any place.
    if ((a | b | c | d) < 0) return std::nullopt;
    std::uint32_t v = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | d;
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
  std::size_t rest = text.size() - i;
  if (rest == 2) {
    int a = at(i), b = at(i + 1);
    // Two characters carry 12 bits for one byte. "Zg" is 25 and 32, giving 100 | 2 = 102, 'f';
    // "Zh" ends in 33, whose low bits are not zero.
    if ((a | b) < 0 || (b & 15) != 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>((a << 2) | (b >> 4)));
  } else if (rest == 3) {
    int a = at(i), b = at(i + 1), c = at(i + 2);
    if ((a | b | c) < 0 || (c & 3) != 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>((a << 2) | (b >> 4)));
    out.push_back(static_cast<std::uint8_t>(((b & 15) << 4) | (c >> 2)));
  }
  return out;
}

}  // namespace

std::string encode(const Bytes& data) {
  return encodeWith(data, kStandard, true);
}

std::optional<Bytes> decode(std::string_view text) {
  static const auto table = reverseTable(kStandard);
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // Any further '=' stays in the text and fails the table lookup, as in "====".
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  return decodeWith(text.substr(0, text.size() - padding), table);
}

std::string encodeUrl(const Bytes& data) {
  return encodeWith(data, kUrl, false);
}

std::optional<Bytes> decodeUrl(std::string_view text) {
  static const auto table = reverseTable(kUrl);
  return decodeWith(text, table);
}

}  // namespace tarvo::base64
