#pragma once
// Proof Key for Code Exchange (RFC 7636) with the "S256" method, and the byte tests that guard
// verifiers and returned sign-in codes. Pure and callable from any thread.
#include <string>
#include <string_view>

namespace tarvo {

struct PKCE {
  static constexpr std::string_view method = "S256";

  // 43 base64url characters made from 32 secure random bytes. Stops the process when the
  // system's secure random source fails: no weaker source is ever used.
  static std::string makeVerifier();
  // base64url without padding of SHA-256 over the verifier's UTF-8 bytes (43 characters).
  static std::string challenge(std::string_view verifier);
  // 43 to 128 bytes, every byte an unreserved character (A-Z a-z 0-9 - . _ ~).
  static bool isValidVerifier(std::string_view text);
  // True when some byte is outside A-Z a-z 0-9 - . _ ~ (any byte of a non-ASCII character is).
  static bool containsNonUnreserved(std::string_view text);
};

// True when every byte is one of A-Z a-z 0-9 - _ (true for the empty text).
bool isBase64URLAlphabet(std::string_view text);

}  // namespace tarvo
