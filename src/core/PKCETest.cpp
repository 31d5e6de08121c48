/*
 * Checks the challenge against a published example, the form of made verifiers, and the limits of
 * the byte tests.
 */
#include "core/PKCE.h"

#include <gtest/gtest.h>

#include <set>

namespace tarvo {
namespace {

TEST(PKCETest, ChallengeOfTheRfcExampleVerifier) {
  // RFC 7636, Appendix B.
  std::string challenge = PKCE::challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  EXPECT_EQ(challenge, "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  EXPECT_EQ(challenge.size(), 43u);
  // 43 is not a multiple of 4, so padded base64 would end in '='.
  EXPECT_EQ(challenge.find('='), std::string::npos);
}

TEST(PKCETest, MadeVerifiersAreFreshBase64UrlAndAccepted) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    std::string verifier = PKCE::makeVerifier();
    EXPECT_EQ(verifier.size(), 43u);
    EXPECT_TRUE(isBase64URLAlphabet(verifier)) << verifier;
    EXPECT_TRUE(PKCE::isValidVerifier(verifier)) << verifier;
    // insert reports false for a value already in the set, so a repeated verifier fails here.
    EXPECT_TRUE(seen.insert(verifier).second);
  }
}

// The cases sit on both sides of 43 and 128. The bad characters follow 42 letters, which gives 43
// or 44 bytes, so the alphabet rather than the length must reject them.
TEST(PKCETest, ValidVerifierBounds) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {std::string(42, 'a'), false},
      {std::string(43, 'a'), true},
      {std::string(128, 'Z'), true},
      {std::string(129, 'Z'), false},
      {std::string(41, 'a') + ".~", true},
      {std::string(42, 'a') + "+", false},
      {std::string(42, 'a') + "/", false},
      {std::string(42, 'a') + "=", false},
      {std::string(42, 'a') + " ", false},
      {std::string(42, 'a') + "\xC3\xA9", false},  // a non-ASCII letter
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(PKCE::isValidVerifier(c.text), c.valid) << c.text;
}

TEST(PKCETest, ByteTestsDifferOnDotAndTilde) {
  // On empty text neither loop runs, so both tests find nothing wrong; only the length check in
  // isValidVerifier rejects it.
  EXPECT_FALSE(PKCE::containsNonUnreserved(""));
  EXPECT_TRUE(isBase64URLAlphabet(""));
  EXPECT_FALSE(PKCE::containsNonUnreserved("a.b~c-d_e"));
  EXPECT_FALSE(isBase64URLAlphabet("."));
  EXPECT_FALSE(isBase64URLAlphabet("~"));
  EXPECT_TRUE(isBase64URLAlphabet("AZaz09-_"));
  EXPECT_TRUE(PKCE::containsNonUnreserved("\xC3\xA9"));
  EXPECT_FALSE(isBase64URLAlphabet("\xC3\xA9"));
}

}  // namespace
}  // namespace tarvo
