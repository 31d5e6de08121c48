/*
 * Makes the verifier and challenge of a sign-in, and tests texts byte by byte against two
 * alphabets that differ only in '.' and '~'.
 */
#include "core/PKCE.h"

#include <cstdio>
#include <cstdlib>

#include "support/Base64.h"
#include "support/Crypto.h"

namespace tarvo {
namespace {

// Fixed ranges make the answer independent of the locale; bytes from 0x80 up fail all three.
bool isAlnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string PKCE::makeVerifier() {
  std::optional<Bytes> bytes = crypto::randomBytes(32);
  if (!bytes || bytes->size() != 32) {
    std::fputs("fatal: the secure random source failed; a sign-in cannot start without it\n", stderr);
    std::abort();
  }
  // 32 bytes are 256 bits, which at 6 bits a character need 43 characters, the shortest length
  // isValidVerifier accepts.
  return base64::encodeUrl(*bytes);
}

std::string PKCE::challenge(std::string_view verifier) {
  auto digest = crypto::sha256(verifier);
  return base64::encodeUrl(Bytes(digest.begin(), digest.end()));
}

bool PKCE::isValidVerifier(std::string_view text) {
  if (text.size() < 43 || text.size() > 128) return false;
  return !containsNonUnreserved(text);
}

bool PKCE::containsNonUnreserved(std::string_view text) {
  for (unsigned char c : text) {
    if (!(isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~')) return true;
  }
  return false;
}

bool isBase64URLAlphabet(std::string_view text) {
  for (unsigned char c : text) {
    if (!(isAlnum(c) || c == '-' || c == '_')) return false;
  }
  return true;
}

}  // namespace tarvo
