/*
 * Drives the mapping from failures and tokens to causes with tables, then checks the rows built
 * from those causes. The round-trip test ties the two relayCause overloads together, so a new
 * token needs matching changes in the writer and the reader. The last test walks the enum by
 * number and covers rules that hold across all rows.
 */
#include "core/RelayCause.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using K = FramingError::Kind;

// The 429 cases cover where the reason comes from: inside the error, from the caller, or from
// both, where the caller's "daily-quota" beats the error's "x". Letter case counts, so
// "Daily-Quota" is only a burst. Of the two network codes, -1009 is in the offline set and -1002
// is not.
TEST(RelayCause, FromFailure) {
  struct Case {
    FramingError error;
    std::optional<std::string> reason;
    RelayCause expected;
  } cases[] = {
      {FramingError::relayRefused(429, "daily-quota"), std::nullopt, RelayCause::dailyQuota},
      {FramingError::relayRefused(429, "Daily-Quota"), std::nullopt, RelayCause::burst},
      {FramingError::relayRefused(429, "x"), "daily-quota", RelayCause::dailyQuota},
      {FramingError::http(429), std::nullopt, RelayCause::burst},
      {FramingError::http(429), "daily-quota", RelayCause::dailyQuota},
      {FramingError::relayRefused(401, "anything"), std::nullopt, RelayCause::sessionRefused},
      {FramingError::http(502), std::nullopt, RelayCause::upstreamProblem},
      {FramingError::http(503), std::nullopt, RelayCause::spendCeiling},
      {FramingError::http(500), std::nullopt, RelayCause::other},
      {FramingError::networkError(-1009), std::nullopt, RelayCause::offline},
      {FramingError::networkError(-1002), std::nullopt, RelayCause::other},
      {FramingError::timeout(15), std::nullopt, RelayCause::offline},
      {FramingError::timeout(30), std::nullopt, RelayCause::offline},
      {FramingError::of(K::missingAPIKey), std::nullopt, RelayCause::signedOut},
      {FramingError::of(K::keychainUnreadable), std::nullopt, RelayCause::keychainUnreadable},
      {FramingError::of(K::network), std::nullopt, RelayCause::offline},
      {FramingError::of(K::offline), std::nullopt, RelayCause::offline},
      {FramingError::of(K::shape), std::nullopt, RelayCause::other},
  };
  for (const auto& c : cases) EXPECT_EQ(relayCause(c.error, c.reason), c.expected) << c.error.statusCode();
}

// The odd tokens pin down the number parsing. A plus sign is accepted, so "network-+1009" still
// means -1009. A missing number or one too large for 64 bits gives none, whereas the smallest
// integer parses and gives other, since it cannot be negated. Names must match exactly, so "NOKEY"
// gives none.
TEST(RelayCause, FromStoredToken) {
  struct Case {
    const char* token;
    std::optional<RelayCause> expected;
  } cases[] = {
      {"http503", RelayCause::spendCeiling},
      {"http429", RelayCause::burst},
      {"http401", RelayCause::sessionRefused},
      {"http", std::nullopt},
      {"httpabc", std::nullopt},
      {"network-1009", RelayCause::offline},
      {"network-+1009", RelayCause::offline},
      {"network-1002", RelayCause::other},
      {"network-", std::nullopt},
      {"network--9223372036854775808", RelayCause::other},
      {"network-99999999999999999999", std::nullopt},
      {"http-9223372036854775808", RelayCause::other},
      {"offline", RelayCause::offline},
      {"timeout", RelayCause::offline},
      {"network", RelayCause::offline},
      {"shape", RelayCause::other},
      {"nokey", RelayCause::signedOut},
      {"keychain", RelayCause::keychainUnreadable},
      {"NOKEY", std::nullopt},
      {"ok", std::nullopt},
      {"", std::nullopt},
      {"busy", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(relayCause(std::string_view(c.token)), c.expected) << c.token;
}

// A daily-quota refusal is not in this list because it cannot round-trip: its token is "http429",
// which reads back as burst.
TEST(RelayCause, TokensRoundTripToTheirCause) {
  FramingError errors[] = {FramingError::http(503),
                           FramingError::http(502),
                           FramingError::networkError(-1009),
                           FramingError::networkError(-1002),
                           FramingError::timeout(30),
                           FramingError::of(K::missingAPIKey),
                           FramingError::of(K::keychainUnreadable),
                           FramingError::of(K::shape),
                           FramingError::of(K::offline),
                           FramingError::of(K::network)};
  for (const auto& e : errors)
    EXPECT_EQ(relayCause(std::string_view(e.statusCode())), relayCause(e)) << e.statusCode();
  EXPECT_EQ(FramingError::networkError(-1009).statusCode(), "network-1009");
  // An HTTP status keeps its sign in the token, unlike a network code.
  EXPECT_EQ(FramingError::http(-5).statusCode(), "http-5");
  // The magnitude here is 2^63, one more than a signed 64-bit integer can hold.
  EXPECT_EQ(FramingError::networkError(INT64_MIN).statusCode(), "network-9223372036854775808");
}

TEST(RelayRow, PastesExactlyWithTheSuccessFlashAndOnlyRefusalLinksToAccount) {
  // Relies on other being the last enumerator and on the values having no gaps; a cause added
  // after it would go unchecked.
  for (int i = 0; i <= int(RelayCause::other); ++i) {
    auto cause = RelayCause(i);
    RelayRow row = RelayRow::forCause(cause);
    EXPECT_EQ(row.pastes, row.flash == PressFlash::success) << i;
    EXPECT_EQ(row.linksToAccount, cause == RelayCause::sessionRefused) << i;
    EXPECT_FALSE(row.lead.empty());
  }
  EXPECT_EQ(RelayRow::forCause(RelayCause::offline).note, "Your text was still copied.");
}

}  // namespace
}  // namespace tarvo
