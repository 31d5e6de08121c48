/*
 * Tests the updater with a manual scheduler and injected functions, so no network, thread or real
 * timer is needed. A table covers which configurations may start; further cases cover reading the
 * configuration, the guards around start and check, and version order. The signature case makes a
 * real Ed25519 key pair and signs its own feed.
 */
#include "app/FeedUpdater.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "support/Base64.h"

namespace tarvo {
namespace {

// Starting looks only at the key's shape, so 32 equal bytes serve where no signature is verified.
const std::string kKey = base64::encode(Bytes(32, 7));  // 44 characters
const std::string kFeed = "https://updates.example.com/feed.json";

// One row of the table; name becomes the test's suffix and starts says whether the updater should
// accept the feed and key.
struct ValidationCase {
  std::string name;
  std::string feed;
  std::string key;
  bool starts;
};

class UpdaterValidationTest : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(UpdaterValidationTest, StartsOnlyWithAValidConfiguration) {
  const auto& c = GetParam();
  ManualScheduler scheduler;
  // The functions are left empty because the scheduler is never advanced and no check is asked
  // for, so none of them is called.
  FeedUpdater updater({UpdateConfiguration{c.feed, c.key}, "1.0.0", {}, {}, {}, {}, &scheduler});
  EXPECT_EQ(updater.isConfigured(), c.starts);
  updater.start();
  EXPECT_EQ(updater.isStarted(), c.starts);
  EXPECT_EQ(updater.canCheckForUpdates(), c.starts);
  if (c.starts) {
    EXPECT_TRUE(updater.automaticChecks());
    EXPECT_FALSE(updater.automaticDownloads());
    EXPECT_EQ(updater.checkInterval(), 86400);
  }
}

// The invalid rows differ from the valid one in a single setting, so a failure points at one rule.
// keyNotBase64 has the right 44 characters and is refused only by decoding, while key43 and key45
// fall to the length check.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdaterValidationTest,
    ::testing::Values(ValidationCase{"valid", kFeed, kKey, true},
                      ValidationCase{"capitalScheme", "HTTPS://updates.example.com/f", kKey, true},
                      ValidationCase{"key43", kFeed, kKey.substr(1), false},
                      ValidationCase{"key45", kFeed, kKey + "=", false},
                      ValidationCase{"keyNotBase64", kFeed, std::string(43, '*') + "=", false},
                      ValidationCase{"keyWrongLength", kFeed, base64::encode(Bytes(31, 1)) + "AAAA", false},
                      ValidationCase{"emptyKey", kFeed, "", false},
                      ValidationCase{"http", "http://updates.example.com/f", kKey, false},
                      ValidationCase{"noHost", "https:///feed", kKey, false},
                      ValidationCase{"user", "https://me@updates.example.com/f", kKey, false},
                      ValidationCase{"password", "https://me:pw@updates.example.com/f", kKey, false},
                      ValidationCase{"emptyFeed", "", kKey, false}),
    [](const auto& info) { return info.param.name; });

TEST(FeedUpdaterTest, ConfigurationComesFromTheInfoTexts) {
  // The key is a number here, which reads as an empty text rather than an error.
  nlohmann::json info = {{"TarvoUpdateFeedURL", kFeed}, {"TarvoUpdatePublicKey", 5}};
  EXPECT_EQ(UpdateConfiguration::fromInfo(info), (UpdateConfiguration{kFeed, ""}));
  EXPECT_EQ(UpdateConfiguration::fromInfo(std::nullopt), (UpdateConfiguration{}));
}

TEST(FeedUpdaterTest, CheckBeforeStartDoesNothingAndStartHappensOnce) {
  ManualScheduler scheduler;
  int fetches = 0;
  // Background work and posting run inline, so a check is over when checkForUpdates returns. The
  // fetch answers none, which is enough to count calls, and the empty present is skipped by the
  // updater's own guard.
  FeedUpdater::Dependencies deps{UpdateConfiguration{kFeed, kKey},
                                 "1.0.0",
                                 [&](const std::string&) -> std::optional<std::string> {
                                   ++fetches;
                                   return std::nullopt;
                                 },
                                 [](std::function<void()> work) { work(); },
                                 [](std::function<void()> fn) { fn(); },
                                 {},
                                 &scheduler};
  FeedUpdater updater(deps);
  updater.checkForUpdates();
  // The configuration is valid, so it is the missing start that blocks this check.
  EXPECT_EQ(fetches, 0);
  updater.start();
  updater.start();
  // A second start must not arm a second timer.
  EXPECT_EQ(scheduler.pending(), 1u);
  updater.checkForUpdates();
  EXPECT_EQ(fetches, 1);
}

TEST(FeedUpdaterTest, VersionsCompareNumerically) {
  EXPECT_GT(compareVersions("1.10.0", "1.9.2"), 0);
  EXPECT_EQ(compareVersions("1.0", "1.0.0"), 0);
  EXPECT_LT(compareVersions("1.0.0", "1.0.1"), 0);
}

TEST(FeedUpdaterTest, FeedEntryMustVerify) {
  // Has to be null so that keygen allocates a new key; the test owns it and frees it at the end.
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  ASSERT_EQ(EVP_PKEY_keygen_init(context), 1);
  ASSERT_EQ(EVP_PKEY_keygen(context, &key), 1);
  EVP_PKEY_CTX_free(context);
  Bytes publicKey(32);
  std::size_t length = 32;
  ASSERT_EQ(EVP_PKEY_get_raw_public_key(key, publicKey.data(), &length), 1);
  // Signs the way the updater verifies, with no digest named and the whole message in one call,
  // then encodes the 64 bytes as the feed carries them.
  auto sign = [&](const std::string& message) {
    Bytes signature(64);
    std::size_t size = 64;
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(md, signature.data(), &size, reinterpret_cast<const unsigned char*>(message.data()),
                   message.size());
    EVP_MD_CTX_free(md);
    return base64::encode(signature);
  };
  const std::string url = "https://example.com/download";
  const std::string good =
      nlohmann::json{{"version", "2.0.0"}, {"url", url}, {"signature", sign("2.0.0\n" + url)}}.dump();
  // Carries a genuine signature, but one made for 2.0.0, so the message rebuilt from version 3.0.0
  // does not match it.
  const std::string forged =
      nlohmann::json{{"version", "3.0.0"}, {"url", url}, {"signature", sign("2.0.0\n" + url)}}.dump();
  const std::string keyText = base64::encode(publicKey);
  EXPECT_EQ(verifiedFeedEntry(good, keyText), (UpdateFeedEntry{"2.0.0", url}));
  EXPECT_FALSE(verifiedFeedEntry(forged, keyText));
  EXPECT_FALSE(verifiedFeedEntry("not json", keyText));
  EVP_PKEY_free(key);
}

}  // namespace
}  // namespace tarvo
