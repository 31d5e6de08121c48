/*
 * Runs the keychain wrapper against an in-memory fake that records calls and can be told to fail.
 * Tests put items into the fake or read them from it directly, so the wrapper's answers are
 * checked against the real contents. The last test instead uses the process-wide store, installing
 * a fake and removing it again.
 */
#include "core/KeychainStore.h"

#include <gtest/gtest.h>

#include "platform/secrets/FakeSecretStore.h"

namespace tarvo {
namespace {

using Op = FakeSecretStore::Op;

class KeychainStoreTest : public ::testing::Test {
 protected:
  // Declared before the store below, whose initializer uses it; members are initialized in
  // declaration order.
  std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
  KeychainStore store{"com.tarvoai.session", "ann", secrets};
};

TEST_F(KeychainStoreTest, WriteCreatesThenReplacesTheOneItem) {
  EXPECT_TRUE(store.write("first"));
  EXPECT_TRUE(store.write("second"));
  EXPECT_EQ(secrets->item("com.tarvoai.session", "ann"), "second");
  // The second write must replace the value, not add another item under the same service and
  // account.
  EXPECT_EQ(secrets->itemCount(), 1u);
  EXPECT_EQ(secrets->callCount(Op::write), 2u);
}

TEST_F(KeychainStoreTest, WriteRefusesTextThatIsNotUtf8WithoutTouchingTheStore) {
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte, so the text is
  // invalid.
  EXPECT_FALSE(store.write(std::string("\xC3\x28", 2)));
  EXPECT_TRUE(secrets->calls().empty());
}

TEST_F(KeychainStoreTest, FailedWriteReturnsFalseAndLeavesTheItem) {
  secrets->put("com.tarvoai.session", "ann", "old");
  // Only writes fail here, and the old value must survive the failed one.
  secrets->failWith(Op::write, secret_status::interactionNotAllowed);
  EXPECT_FALSE(store.write("new"));
  EXPECT_EQ(secrets->item("com.tarvoai.session", "ann"), "old");
}

TEST_F(KeychainStoreTest, ReadGivesValueOrMissing) {
  EXPECT_EQ(store.read(), KeychainRead::missing());
  secrets->put("com.tarvoai.session", "ann", "t\xC3\xB6ken");
  EXPECT_EQ(store.read(), KeychainRead::value("t\xC3\xB6ken"));
  // The length is given because the zero byte in the middle would otherwise end the string after
  // one byte.
  secrets->put("com.tarvoai.session", "ann", std::string("\xFF\x00\xFE", 3));
  EXPECT_EQ(store.read(), KeychainRead::missing());
}

// A caller that took a failure for a missing item could treat a stored secret as gone, so read and
// presence must hand back the exact status.
TEST_F(KeychainStoreTest, EveryFailingStatusPassesThroughNeverAsMissing) {
  secrets->put("com.tarvoai.session", "ann", "kept");
  for (std::int32_t status : {secret_status::interactionNotAllowed, secret_status::notAvailable,
                              secret_status::promptDismissed, secret_status::internalError}) {
    SCOPED_TRACE(status);
    secrets->failAllWith(status);
    EXPECT_EQ(store.read(), KeychainRead::failure(status));
    EXPECT_EQ(store.presence(), KeychainPresence::error(status));
    EXPECT_FALSE(store.remove());
    EXPECT_FALSE(store.write("x"));
  }
  EXPECT_EQ(secrets->item("com.tarvoai.session", "ann"), "kept");
}

TEST_F(KeychainStoreTest, DeletingTwiceSucceedsBothTimes) {
  secrets->put("com.tarvoai.session", "ann", "x");
  EXPECT_TRUE(store.remove());
  // The item is already gone here, so the store's not-found status must count as success.
  EXPECT_TRUE(store.remove());
  EXPECT_FALSE(secrets->item("com.tarvoai.session", "ann"));
}

TEST_F(KeychainStoreTest, PresenceDoesNotReadTheSecret) {
  EXPECT_EQ(store.presence(), KeychainPresence::absent());
  secrets->put("com.tarvoai.session", "ann", "x");
  EXPECT_EQ(store.presence(), KeychainPresence::present());
  // Neither presence call, with the item absent or present, may fetch the secret.
  EXPECT_EQ(secrets->callCount(Op::read), 0u);
}

// Three stores share one fake and differ in service or account only, so a write or removal through
// one must not show through another.
TEST_F(KeychainStoreTest, ServiceAndAccountAddressDifferentItems) {
  KeychainStore otherAccount("com.tarvoai.session", "bob", secrets);
  KeychainStore otherService("com.vesk.session", "ann", secrets);
  ASSERT_TRUE(store.write("a"));
  ASSERT_TRUE(otherAccount.write("b"));
  EXPECT_EQ(otherService.read(), KeychainRead::missing());
  EXPECT_EQ(store.read(), KeychainRead::value("a"));
  EXPECT_EQ(otherAccount.read(), KeychainRead::value("b"));
  EXPECT_TRUE(otherAccount.remove());
  EXPECT_EQ(store.read(), KeychainRead::value("a"));
}

TEST_F(KeychainStoreTest, WorksThroughTheCredentialSlotInterface) {
  // A const reference to the base class is enough, as the four operations are const and virtual.
  const CredentialSlot& slot = store;
  EXPECT_TRUE(slot.write("via slot"));
  EXPECT_EQ(slot.read(), KeychainRead::value("via slot"));
  EXPECT_EQ(slot.presence(), KeychainPresence::present());
  EXPECT_TRUE(slot.remove());
}

TEST(KeychainStoreSharedTest, UsesTheInstalledStoreAndFailsWithoutOne) {
  KeychainStore store("com.tarvoai.session", "ann");
  // Expects that no shared store is installed yet, which must give a failure and not a missing
  // item.
  EXPECT_EQ(store.read(), KeychainRead::failure(secret_status::notAvailable));
  auto secrets = std::make_shared<FakeSecretStore>();
  SecretStore::installShared(secrets);
  EXPECT_TRUE(store.write("x"));
  EXPECT_EQ(secrets->item("com.tarvoai.session", "ann"), "x");
  // Takes the fake out again so it does not stay shared after this test. The same KeychainStore
  // then fails, which shows it does not hold on to the store it used before.
  SecretStore::installShared(nullptr);
  EXPECT_EQ(store.presence(), KeychainPresence::error(secret_status::notAvailable));
}

}  // namespace
}  // namespace tarvo
