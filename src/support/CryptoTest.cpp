/*
 * Checks hashing against known digests, random bytes for length and variety, and the comparison
 * for its result, not its timing.
 */
#include "support/Crypto.h"

#include <gtest/gtest.h>

#include <set>

namespace tarvo {
namespace {

// Lowercase, high half of each byte first, to match the expected digest strings.
std::string hex(const std::array<std::uint8_t, 32>& d) {
  static const char k[] = "0123456789abcdef";
  std::string out;
  for (auto b : d) {
    out += k[b >> 4];
    out += k[b & 15];
  }
  return out;
}

TEST(Crypto, Sha256KnownVectors) {
  EXPECT_EQ(hex(crypto::sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(crypto::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Crypto, RandomBytesHaveTheLengthAskedForAndDiffer) {
  EXPECT_EQ(crypto::randomBytes(0)->size(), 0u);
  std::set<Bytes> seen;
  for (int i = 0; i < 8; ++i) {
    auto b = crypto::randomBytes(32);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->size(), 32u);
    seen.insert(*b);
  }
  // A repeat among eight 32-byte draws is practically impossible, so a smaller set means the
  // source repeats itself.
  EXPECT_EQ(seen.size(), 8u);
}

TEST(Crypto, ConstantTimeEqual) {
  EXPECT_TRUE(crypto::constantTimeEqual("", ""));
  EXPECT_TRUE(crypto::constantTimeEqual("secret", "secret"));
  EXPECT_FALSE(crypto::constantTimeEqual("secret", "secreT"));
  EXPECT_FALSE(crypto::constantTimeEqual("secret", "secret1"));
  // The explicit length keeps the embedded NUL, so the comparison must go past it.
  EXPECT_FALSE(crypto::constantTimeEqual(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

}  // namespace
}  // namespace tarvo
