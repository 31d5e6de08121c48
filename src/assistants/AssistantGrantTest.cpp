/*
 * Drives the grant functions against a fake preference domain and a fake secrets store that the
 * fixture installs as the shared one. Results are checked from two sides: as grants loaded under
 * the store lock, and as the raw JSON text found in a snapshot of the preferences. Tests that need
 * a damaged, duplicated or hand-made list write its text straight into the preferences, past the
 * encoder and the refusal in saveAll. The token generator is tested without the fixture, since it
 * touches neither store.
 */
#include "assistants/AssistantGrant.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "core/KeychainStore.h"
#include "platform/prefs/FakePreferences.h"
#include "platform/secrets/FakeSecretStore.h"
#include "support/Clock.h"

namespace tarvo {
namespace {

using Json = nlohmann::json;

class AssistantGrantTest : public testing::Test {
 protected:
  // AssistantGrant::remove is handed no secrets store and finds the shared one itself, so the fake
  // must be installed before the test body runs.
  void SetUp() override { SecretStore::installShared(secrets_); }
  void TearDown() override { SecretStore::installShared(nullptr); }
  FakePreferenceDomain& defaults() { return defaults_; }
  // Parses the raw text without AssistantGrant::decode, so the format checks don't lean on the
  // decoder. An absent key gives nullopt, while text that isn't JSON makes the parse throw and
  // fails the test.
  std::optional<Json> storedList() {
    const Json all = defaults().snapshot();
    const auto text = all.find(std::string(kAssistantGrantsKey));
    if (text == all.end()) return std::nullopt;
    return Json::parse(text->get<std::string>());
  }
  void storeText(const std::string& text) { defaults().set(kAssistantGrantsKey, text); }
  // Absent, undecodable and empty lists all come back empty here. The lock isn't recursive, so a
  // test must not hold it when calling this.
  std::vector<AssistantGrant> load() {
    std::lock_guard lock(AssistantGrant::storeLock());
    return AssistantGrant::loadAll(defaults()).grants;
  }

  FakePreferenceDomain defaults_;
  std::shared_ptr<FakeSecretStore> secrets_ = std::make_shared<FakeSecretStore>();
};

TEST(AssistantTokenTest, FortyThreeUrlSafeCharacters) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const auto token = AssistantGrant::generateToken();
    ASSERT_TRUE(token.has_value());
    // 32 bytes are 256 bits. At 6 bits a character, 42 characters carry 252 and a 43rd carries the
    // last 4; padding would have made it 44.
    EXPECT_EQ(token->size(), 43u);
    EXPECT_EQ(token->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << *token;
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST_F(AssistantGrantTest, CreateAppendsAndTheFirstTurnsTheSwitchOn) {
  // Stored as off beforehand, so the true found below must have been written by create and can't
  // be the default derived from the list.
  defaults().set(kAssistantsEnabledKey, false);
  // The second of slack allows for createdAt being brought to stored precision, which may round it
  // below the clock's reading.
  const Date before = Clock::system().now() - std::chrono::seconds(1);
  const auto first = AssistantGrant::create(defaults(), "Claude");
  // 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(first.id.size(), 36u);
  EXPECT_EQ(first.id.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << first.id;
  EXPECT_EQ(first.name, "Claude");
  EXPECT_GE(first.createdAt, before);
  EXPECT_FALSE(first.lastCallAt.has_value());
  EXPECT_FALSE(first.revoked);
  EXPECT_EQ(defaults().snapshot()[std::string(kAssistantsEnabledKey)], true);

  // Turned off between the two calls, so a second create that touched the switch would show.
  AssistantGrant::setMasterSwitchEnabled(defaults(), false);
  const auto second = AssistantGrant::create(defaults(), "Cursor");
  EXPECT_NE(second.id, first.id);
  EXPECT_FALSE(AssistantGrant::isMasterSwitchEnabled(defaults()))
      << "a second create leaves the switch alone";
  // Equality covers the dates too, so create must return createdAt as the stored form keeps it. At
  // 8e8 seconds a double moves in steps of about 0.12 microseconds, too coarse for a raw
  // nanosecond reading.
  EXPECT_EQ(load(), (std::vector<AssistantGrant>{first, second})) << "stored dates read back equal";
}

TEST_F(AssistantGrantTest, StoredFormat) {
  const auto grant = AssistantGrant::create(defaults(), "A \"quoted\" name");
  AssistantGrant::recordCall(defaults(), grant.id,
                             AssistantGrant::storedPrecision(grant.createdAt + std::chrono::seconds(5)));
  const auto list = storedList();
  ASSERT_TRUE(list.has_value());
  ASSERT_TRUE(list->is_array());
  ASSERT_EQ(list->size(), 1u);
  const Json& object = (*list)[0];
  EXPECT_EQ(object["id"], grant.id);
  EXPECT_EQ(object["name"], "A \"quoted\" name");
  EXPECT_EQ(object["revoked"], false);
  const double created = object["createdAt"].get<double>();
  const double unixCreated = std::chrono::duration<double>(grant.createdAt.time_since_epoch()).count();
  // 978307200 is the Unix time of 2001-01-01 UTC, so a grant made at Unix time 978307205 is stored
  // as 5.
  EXPECT_NEAR(created, unixCreated - 978307200.0, 1e-3) << "seconds since 2001-01-01";
  EXPECT_NEAR(object["lastCallAt"].get<double>() - created, 5.0, 1e-3);
  const std::string text = defaults().snapshot()[std::string(kAssistantGrantsKey)].get<std::string>();
  // Dumping parsed JSON leaves out whitespace and sorts the object keys, so this equality pins
  // both.
  EXPECT_EQ(text, Json::parse(text).dump()) << "compact";
}

TEST_F(AssistantGrantTest, DecodingRules) {
  // An unknown key is ignored, a null lastCallAt reads as no call, and createdAt 1.5 becomes Unix
  // time 978307201.5.
  EXPECT_EQ(AssistantGrant::decode(
                R"([{"id":"X","name":"n","createdAt":1.5,"revoked":true,"lastCallAt":null,"extra":1}])")
                ->front(),
            (AssistantGrant{"X", "n",
                            AssistantGrant::storedPrecision(Date{} + std::chrono::seconds(978307200) +
                                                            std::chrono::milliseconds(1500)),
                            std::nullopt, true}));
  // Each defect rejects the whole text, with no partial list: a missing revoked, wrong types for
  // the date, id, flag and last call, then a top level that isn't an array, text that isn't JSON
  // and an element that isn't an object.
  for (const char* bad : {R"([{"id":"X","name":"n","createdAt":1}])",
                          R"([{"id":"X","name":"n","createdAt":"1","revoked":false}])",
                          R"([{"id":1,"name":"n","createdAt":1,"revoked":false}])",
                          R"([{"id":"X","name":"n","createdAt":1,"revoked":0}])",
                          R"([{"id":"X","name":"n","createdAt":1,"revoked":false,"lastCallAt":"x"}])",
                          R"({"id":"X"})", "not json", R"([1])"}) {
    EXPECT_FALSE(AssistantGrant::decode(bad).has_value()) << bad;
  }
  // An empty array is a valid list, unlike the cases above; saveAll may overwrite it but refuses
  // to overwrite an undecodable one.
  EXPECT_EQ(AssistantGrant::decode("[]")->size(), 0u);
}

TEST_F(AssistantGrantTest, DatesBeyondTheClockAreClampedNotWrapped) {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  // The whole seconds nearest each end of what a Date holds (1677-09-21 to 2262-04-11).
  const seconds latest = duration_cast<seconds>(Date::max().time_since_epoch());
  // The cast truncates toward zero, so both limits stay inside the range and convert back to a
  // Date without overflow.
  const seconds earliest = duration_cast<seconds>(Date::min().time_since_epoch());
  // Stored values count from 2001 and are shifted before the limit applies. 9223372036 becomes
  // 10201679236, past the end, and is clamped; -9e9 becomes -8021692800, still in range, and is
  // kept.
  const struct {
    std::string stored;
    seconds unix;
  } cases[] = {{"1e11", latest},    {"1e300", latest},    {std::to_string(latest.count()), latest},
               {"-1e11", earliest}, {"-1e300", earliest}, {"-9e9", seconds(-9'000'000'000 + 978307200)}};
  for (const auto& c : cases) {
    const auto grants = AssistantGrant::decode(R"([{"id":"X","name":"n","revoked":false,"createdAt":)" +
                                               c.stored + R"(,"lastCallAt":)" + c.stored + "}]");
    ASSERT_TRUE(grants.has_value()) << c.stored;
    EXPECT_EQ(grants->front().createdAt, Date(c.unix)) << c.stored;
    EXPECT_EQ(grants->front().lastCallAt, Date(c.unix)) << c.stored;
    const Json written = AssistantGrant::encode(*grants)[0];
    // The clamped date is what gets written back: 1e11 read in comes out as 9223372036 - 978307200
    // = 8245064836.
    EXPECT_EQ(written["createdAt"].get<double>(), static_cast<double>(c.unix.count() - 978307200))
        << c.stored;
    EXPECT_EQ(written["lastCallAt"], written["createdAt"]) << c.stored;
  }
  EXPECT_EQ(AssistantGrant::storedPrecision(Date::max()), Date(latest));
  EXPECT_EQ(AssistantGrant::storedPrecision(Date::min()), Date(earliest));
}

TEST_F(AssistantGrantTest, MasterSwitchDefaultsFromTheList) {
  EXPECT_FALSE(AssistantGrant::isMasterSwitchEnabled(defaults())) << "absent list";
  storeText("[]");
  EXPECT_FALSE(AssistantGrant::isMasterSwitchEnabled(defaults())) << "empty list";
  storeText("garbage");
  EXPECT_FALSE(AssistantGrant::isMasterSwitchEnabled(defaults())) << "undecodable list";
  // No switch value has been stored so far, so the answer still comes from the list.
  storeText(R"([{"id":"X","name":"n","createdAt":1,"revoked":true}])");
  EXPECT_TRUE(AssistantGrant::isMasterSwitchEnabled(defaults())) << "revoked grants count";
  // Text counts as a stored value and reads as off, although the list above would give on.
  defaults().set(kAssistantsEnabledKey, "NO");
  EXPECT_FALSE(AssistantGrant::isMasterSwitchEnabled(defaults())) << "a stored value wins";
  AssistantGrant::setMasterSwitchEnabled(defaults(), true);
  EXPECT_TRUE(AssistantGrant::isMasterSwitchEnabled(defaults()));
}

TEST_F(AssistantGrantTest, UndecodableListIsNeverOverwritten) {
  storeText("{broken");
  const auto grant = AssistantGrant::create(defaults(), "Lost");
  EXPECT_FALSE(grant.id.empty());
  AssistantGrant::revoke(defaults(), grant.id);
  AssistantGrant::recordCall(defaults(), grant.id, Clock::system().now());
  AssistantGrant::remove(defaults(), grant.id);
  EXPECT_EQ(defaults().snapshot()[std::string(kAssistantGrantsKey)], "{broken");
  // An undecodable list isn't taken for an empty one, so create doesn't treat its grant as the
  // first and leaves the switch unset.
  EXPECT_FALSE(defaults().snapshot().contains(std::string(kAssistantsEnabledKey)));
  EXPECT_EQ(secrets_->callCount(FakeSecretStore::Op::remove), 2u) << "remove still deletes both token items";
}

TEST_F(AssistantGrantTest, DuplicateIdsRevokeAndRecordTheFirstRemoveDropsAll) {
  storeText(R"([{"id":"D","name":"one","createdAt":1,"revoked":false},
               {"id":"E","name":"other","createdAt":2,"revoked":false},
               {"id":"D","name":"two","createdAt":3,"revoked":false}])");
  AssistantGrant::revoke(defaults(), "D");
  // Brought to stored precision first, otherwise the comparison with the reloaded time could fail
  // on the lost digits.
  const Date at = AssistantGrant::storedPrecision(Clock::system().now());
  AssistantGrant::recordCall(defaults(), "D", at);
  auto grants = load();
  ASSERT_EQ(grants.size(), 3u);
  EXPECT_TRUE(grants[0].revoked);
  EXPECT_EQ(grants[0].lastCallAt, at);
  EXPECT_FALSE(grants[2].revoked);
  EXPECT_FALSE(grants[2].lastCallAt.has_value());

  // An id without a match is no error and leaves the list as it was.
  AssistantGrant::revoke(defaults(), "missing");
  AssistantGrant::recordCall(defaults(), "missing", at);
  EXPECT_EQ(load(), grants);

  AssistantGrant::remove(defaults(), "D");
  grants = load();
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_EQ(grants[0].name, "other");
}

TEST_F(AssistantGrantTest, RemoveWritesTheListAndDeletesBothTokenItems) {
  // No grant list exists here, so the deletions below show that removing token items doesn't
  // depend on finding a grant.
  secrets_->put(keychain_items::assistantCredential, "G", "token");
  secrets_->put(keychain_items::formerAssistantCredential, "G", "old");
  secrets_->put(keychain_items::assistantCredential, "H", "keep");
  AssistantGrant::remove(defaults(), "G");
  EXPECT_EQ(storedList(), Json::array()) << "an absent list becomes an empty array";
  EXPECT_FALSE(secrets_->item(keychain_items::assistantCredential, "G").has_value());
  EXPECT_FALSE(secrets_->item(keychain_items::formerAssistantCredential, "G").has_value());
  EXPECT_EQ(secrets_->item(keychain_items::assistantCredential, "H"), "keep");
}

TEST_F(AssistantGrantTest, RevokeKeepsTheTokenItem) {
  const auto grant = AssistantGrant::create(defaults(), "Zed");
  secrets_->put(keychain_items::assistantCredential, grant.id, "token");
  AssistantGrant::revoke(defaults(), grant.id);
  EXPECT_TRUE(load().front().revoked);
  EXPECT_EQ(secrets_->item(keychain_items::assistantCredential, grant.id), "token");
}

TEST_F(AssistantGrantTest, FailedWriteLosesNothingElse) {
  const auto grant = AssistantGrant::create(defaults(), "Kept");
  defaults().setFailWrites(true);
  // The returned grant looks like any other, so only the stored list tells that this one was not
  // saved.
  AssistantGrant::create(defaults(), "Dropped");
  defaults().setFailWrites(false);
  EXPECT_EQ(load(), std::vector<AssistantGrant>{grant});
}

}  // namespace
}  // namespace tarvo
