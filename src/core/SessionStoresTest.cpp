/*
 * Checks the JSON form of Session and PendingSignIn, then the two keychain stores that read and
 * write it. Both store fixtures share a fresh FakeSecretStore with the store under test, so a test
 * can plant raw text, make an operation fail and inspect the item or the calls behind the store's
 * back. A bad session record must stay in place, while a bad or stale pending record must be
 * deleted. In both stores a failed read has to stay distinct from a missing item. The load guard
 * is static, so the session fixture resets it after each test.
 */
#include "core/SessionStores.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/secrets/FakeSecretStore.h"

namespace tarvo {
namespace {

using Op = FakeSecretStore::Op;
using nlohmann::json;

constexpr const char* kService = "com.tarvoai.session";
constexpr const char* kPendingService = "com.tarvoai.signin-pending";

// The cast drops what is finer than a Date tick. The tests pass whole seconds here and put their
// fractions in startedAt instead.
Date at(double secondsSince1970) {
  return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(secondsSince1970)));
}

// ---- the records ------------------------------------------------------------------------------

TEST(SessionTest, JsonWithoutOptionalFieldsLeavesTheirKeysOut) {
  Session session{"r", "a", "d", std::nullopt, std::nullopt};
  json written = json::parse(*session.toJSON());
  // Comparing the whole object also catches an absent field written as null, which a round trip
  // alone would let through.
  EXPECT_EQ(written, json({{"refreshToken", "r"}, {"accessToken", "a"}, {"deviceId", "d"}}));
  EXPECT_EQ(Session::fromJSON(*session.toJSON()), session);

  Session named{"r", "a", "d", "Ann Lee", "ann@example.com"};
  EXPECT_EQ(Session::fromJSON(*named.toJSON()), named);
}

TEST(SessionTest, DecodingRules) {
  struct Case {
    const char* text;
    bool decodes;
  };
  // An explicit null counts as absent and unknown keys are ignored, but an optional field of the
  // wrong type fails the whole record.
  const Case cases[] = {
      {R"({"refreshToken":"r","accessToken":"a","deviceId":"d"})", true},
      {R"({"refreshToken":"r","accessToken":"a","deviceId":"d","displayName":null,"email":null,"x":1})",
       true},
      {R"({})", false},
      {R"({"accessToken":"a","deviceId":"d"})", false},
      {R"({"refreshToken":1,"accessToken":"a","deviceId":"d"})", false},
      {R"({"refreshToken":"r","accessToken":"a","deviceId":"d","email":5})", false},
      {R"(["r","a","d"])", false},
      {"not json", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Session::fromJSON(c.text).has_value(), c.decodes) << c.text;
  auto nulls =
      Session::fromJSON(R"({"refreshToken":"r","accessToken":"a","deviceId":"d","displayName":null})");
  ASSERT_TRUE(nulls);
  EXPECT_FALSE(nulls->displayName);
  EXPECT_FALSE(nulls->email);
}

TEST(SessionTest, EncodingFailsOnTextThatIsNotUtf8) {
  // The byte 0xFF occurs nowhere in valid UTF-8, so the record has no JSON form and toJSON gives
  // none.
  Session session{"r", std::string("\xFF", 1), "d", std::nullopt, std::nullopt};
  EXPECT_FALSE(session.toJSON());
}

TEST(SessionTest, FirstName) {
  struct Case {
    std::optional<std::string> displayName;
    std::optional<std::string> first;
  };
  // Leading white space is skipped and the name ends at the next space, tab or line feed; blank
  // text gives none, not an empty name. The last case keeps a two-byte letter whole.
  const Case cases[] = {
      {std::nullopt, std::nullopt}, {"", std::nullopt},
      {" \t\n ", std::nullopt},     {"Ann", "Ann"},
      {"  Ann Lee  ", "Ann"},       {"Ann\tLee", "Ann"},
      {"\nBo\nLee", "Bo"},          {"J\xC3\xBCrgen M\xC3\xBCller", "J\xC3\xBCrgen"},
  };
  for (const Case& c : cases) {
    Session session{"r", "a", "d", c.displayName, std::nullopt};
    EXPECT_EQ(session.firstName(), c.first) << c.displayName.value_or("<none>");
  }
}

TEST(PendingSignInTest, JsonRoundTripAndRequiredKeys) {
  // The fraction .25 is exact in binary, so the equality does not hang on how the number is
  // rounded in text.
  PendingSignIn pending{"verifier-abc", 1700000000.25, 2};
  EXPECT_EQ(PendingSignIn::fromJSON(*pending.toJSON()), pending);
  // These three each lack one required key: failures, startedAt, then verifier.
  EXPECT_FALSE(PendingSignIn::fromJSON(R"({"verifier":"v","startedAt":1})"));
  EXPECT_FALSE(PendingSignIn::fromJSON(R"({"verifier":"v","failures":1})"));
  EXPECT_FALSE(PendingSignIn::fromJSON(R"({"startedAt":1,"failures":1})"));
  EXPECT_FALSE(PendingSignIn::fromJSON(R"({"verifier":"v","startedAt":"1","failures":1})"));
  EXPECT_FALSE(PendingSignIn::fromJSON(R"({"verifier":"v","startedAt":1,"failures":1.5})"));
  // A whole number is accepted for the floating-point startedAt, while the 1.5 above is refused
  // for the integer failures.
  EXPECT_EQ(PendingSignIn::fromJSON(R"({"verifier":"v","startedAt":5,"failures":0})"),
            (PendingSignIn{"v", 5, 0}));
  // JSON has no NaN, so encoding must fail instead of writing a record that could not be read
  // back.
  EXPECT_FALSE((PendingSignIn{"v", std::numeric_limits<double>::quiet_NaN(), 0}.toJSON()));
}

// ---- the session store ------------------------------------------------------------------------

class SessionStoreTest : public ::testing::Test {
 protected:
  // A guard left installed would run in later tests and, where it captures locals by reference,
  // use them after they are gone.
  void TearDown() override { KeychainSessionStore::setLoadGuard(nullptr); }
  // Must stay declared before store: members are initialised in declaration order, and store's
  // initialiser copies this pointer.
  std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
  KeychainSessionStore store{KeychainStore(kService, "ann", secrets)};
};

TEST_F(SessionStoreTest, LoadResults) {
  EXPECT_EQ(store.load(), SessionLoad::signedOut());
  secrets->put(kService, "ann", R"({"refreshToken":"r","accessToken":"a","deviceId":"d"})");
  EXPECT_EQ(store.load(), SessionLoad::signedIn(Session{"r", "a", "d", std::nullopt, std::nullopt}));
}

TEST_F(SessionStoreTest, UndecodableTextIsSignedOutAndTheItemStays) {
  // Three ways to be undecodable: valid JSON without the required keys, text that is not JSON, and
  // bytes that are not UTF-8.
  for (std::string text : {std::string("{}"), std::string("garbage"), std::string("\xFF\xFE", 2)}) {
    secrets->put(kService, "ann", text);
    EXPECT_EQ(store.load(), SessionLoad::signedOut());
    EXPECT_EQ(secrets->item(kService, "ann"), text);
  }
  EXPECT_EQ(secrets->callCount(Op::remove), 0u);
}

TEST_F(SessionStoreTest, AFailedReadIsUnreadableWithItsStatus) {
  secrets->put(kService, "ann", R"({"refreshToken":"r","accessToken":"a","deviceId":"d"})");
  // The bare number beside the named constants shows that the status is passed on as it came.
  for (std::int32_t status : {secret_status::interactionNotAllowed, secret_status::notAvailable, -61}) {
    secrets->failWith(Op::read, status);
    EXPECT_EQ(store.load(), SessionLoad::unreadable(status));
  }
  EXPECT_TRUE(secrets->item(kService, "ann"));
}

TEST_F(SessionStoreTest, SaveWritesNoKeyForAbsentFields) {
  ASSERT_TRUE(store.save(Session{"r", "a", "d", std::nullopt, "e@x.org"}));
  json written = json::parse(*secrets->item(kService, "ann"));
  EXPECT_FALSE(written.contains("displayName"));
  EXPECT_EQ(written["email"], "e@x.org");
}

TEST_F(SessionStoreTest, SaveReportsFailureAndUnencodableRecordsTouchNothing) {
  secrets->failWith(Op::write, secret_status::interactionNotAllowed);
  EXPECT_FALSE(store.save(Session{"r", "a", "d", std::nullopt, std::nullopt}));
  // Both resets matter: with the write failure gone only encoding can make the next save fail, and
  // the empty call list shows that it stopped before the store.
  secrets->clearFailures();
  secrets->clearCalls();
  EXPECT_FALSE(store.save(Session{std::string("\xC0", 1), "a", "d", std::nullopt, std::nullopt}));
  EXPECT_TRUE(secrets->calls().empty());
}

TEST_F(SessionStoreTest, RemoveCountsAnAbsentItemAsDeleted) {
  EXPECT_TRUE(store.remove());
  secrets->put(kService, "ann", "x");
  EXPECT_TRUE(store.remove());
  EXPECT_FALSE(secrets->item(kService, "ann"));
  // The item is already gone here, so the false comes from the failed operation and not from the
  // item's absence.
  secrets->failWith(Op::remove, secret_status::interactionNotAllowed);
  EXPECT_FALSE(store.remove());
}

TEST_F(SessionStoreTest, TheLoadGuardRunsBeforeEveryRead) {
  std::vector<std::string> order;
  // Each entry records how many reads came before the guard: 0 on the first load and 1 on the
  // second, so the guard precedes its own load's read.
  KeychainSessionStore::setLoadGuard(
      [&] { order.push_back("guard:" + std::to_string(secrets->callCount(Op::read))); });
  store.load();
  store.load();
  EXPECT_EQ(order, (std::vector<std::string>{"guard:0", "guard:1"}));
  EXPECT_EQ(secrets->callCount(Op::read), 2u);
}

// ---- the pending sign-in store ----------------------------------------------------------------

class PendingStoreTest : public ::testing::Test {
 protected:
  // Writes the record straight into the fake, so the load tests do not depend on save.
  void putPending(double startedAt) {
    secrets->put(kPendingService, "ann", *PendingSignIn{"verifier", startedAt, 1}.toJSON());
  }
  std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
  KeychainPendingSignInStore store{KeychainStore(kPendingService, "ann", secrets)};
  const double now = 1800000000;
};

TEST_F(PendingStoreTest, LifetimeBoundsBothEndsIncluded) {
  struct Case {
    double startedAt;
    bool pending;
  };
  // An age of exactly 1200 seconds is still pending and 1200.001 is stale; a start of now is
  // pending and one 0.001 seconds ahead is stale. Doubles of this size are spaced well under a
  // microsecond, so the thousandths survive.
  const Case cases[] = {
      {now, true},          {now - 1200, true},      {now - 600.5, true},
      {now - 1201, false},  {now - 1200.001, false}, {now + 1, false},
      {now + 0.001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startedAt - now);
    putPending(c.startedAt);
    PendingLoad load = store.load(at(now));
    if (c.pending) {
      EXPECT_EQ(load, PendingLoad::pending(PendingSignIn{"verifier", c.startedAt, 1}));
      EXPECT_TRUE(secrets->item(kPendingService, "ann"));
    } else {
      EXPECT_EQ(load, PendingLoad::none());
      EXPECT_FALSE(secrets->item(kPendingService, "ann")) << "a stale item is deleted";
    }
  }
}

TEST_F(PendingStoreTest, UndecodableRecordIsDeleted) {
  secrets->put(kPendingService, "ann", R"({"verifier":"v"})");
  EXPECT_EQ(store.load(at(now)), PendingLoad::none());
  EXPECT_FALSE(secrets->item(kPendingService, "ann"));
}

TEST_F(PendingStoreTest, StaleItemWhoseDeletionFailsStillGivesNone) {
  // An age of 5000 seconds is past the 1200 allowed, so load tries to delete the item and meets
  // the failure set below.
  putPending(now - 5000);
  secrets->failWith(Op::remove, secret_status::interactionNotAllowed);
  EXPECT_EQ(store.load(at(now)), PendingLoad::none());
}

TEST_F(PendingStoreTest, MissingAndUnreadable) {
  EXPECT_EQ(store.load(at(now)), PendingLoad::none());
  putPending(now);
  secrets->failWith(Op::read, secret_status::interactionNotAllowed);
  EXPECT_EQ(store.load(at(now)), PendingLoad::unreadable(secret_status::interactionNotAllowed));
  // An unreadable record may still be good, so it must be neither judged stale nor deleted.
  EXPECT_TRUE(secrets->item(kPendingService, "ann"));
  EXPECT_EQ(secrets->callCount(Op::remove), 0u);
}

TEST_F(PendingStoreTest, SaveThenLoad) {
  PendingSignIn record{"v3rifier", now - 10, 0};
  ASSERT_TRUE(store.save(record));
  EXPECT_EQ(store.load(at(now)), PendingLoad::pending(record));
  EXPECT_TRUE(store.remove());
  // The second call finds nothing to delete and still succeeds.
  EXPECT_TRUE(store.remove());
  EXPECT_EQ(store.load(at(now)), PendingLoad::none());
}

}  // namespace
}  // namespace tarvo
