/*
 * Checks the move of token items at two levels. A table runs migrateOne on scripted slots to reach
 * each failure branch and counts the writes and removals it causes. The other tests run migrate
 * over real KeychainStore objects backed by a fake secrets store, to see which items end up under
 * which service and how a stop request cuts the run short.
 */
#include "assistants/CredentialMigration.h"

#include <gtest/gtest.h>

#include "platform/secrets/FakeSecretStore.h"

namespace tarvo {
namespace {

using Outcome = CredentialMigration::Outcome;
using Held = CredentialMigration::Held;

// A slot with scripted answers, recording writes and removals.
struct ScriptedSlot final : CredentialSlot {
  KeychainPresence presenceAnswer = KeychainPresence::absent();
  std::vector<KeychainRead> reads;  // answered in turn; the last one repeats
  bool writeAnswer = true;
  bool removeAnswer = true;
  // The slot interface is const throughout, so the records kept by its methods have to be mutable.
  mutable std::vector<std::string> written;
  mutable int removals = 0;
  mutable std::size_t readIndex = 0;

  KeychainPresence presence() const override { return presenceAnswer; }
  KeychainRead read() const override {
    // An unscripted slot reads as missing, which with the default presence makes it an empty slot.
    if (reads.empty()) return KeychainRead::missing();
    // The index stops at the last answer. With {missing, "tok"} the first read gives missing and
    // each later one "tok"; with {missing} alone each read gives missing.
    const auto& r = reads[std::min(readIndex, reads.size() - 1)];
    ++readIndex;
    return r;
  }
  bool write(const std::string& text) const override {
    // Recorded before the answer is given, so a refused write still shows up in the table's last
    // column.
    written.push_back(text);
    return writeAnswer;
  }
  bool remove() const override {
    ++removals;
    return removeAnswer;
  }
};

// A former slot that holds an item: presence must say so, or migrateOne returns before it reads.
ScriptedSlot former(KeychainRead value) {
  ScriptedSlot s;
  s.presenceAnswer = KeychainPresence::present();
  s.reads = {std::move(value)};
  return s;
}

TEST(CredentialMigrationTest, OutcomeTable) {
  struct Case {
    const char* label;
    ScriptedSlot old;
    ScriptedSlot current;
    Outcome outcome;
    int oldRemovals;
    int currentRemovals;
    std::vector<std::string> written;
  };
  auto presenceFails = ScriptedSlot();
  presenceFails.presenceAnswer = KeychainPresence::error(-25308);
  // Scripts the current slot. Its first read is migrateOne's check for an existing item and its
  // second the read-back after the write, so the order of the answers matters.
  auto withCurrent = [](std::vector<KeychainRead> reads, bool write = true) {
    ScriptedSlot s;
    s.reads = std::move(reads);
    s.writeAnswer = write;
    return s;
  };
  auto undeletable = former(KeychainRead::value("tok"));
  undeletable.removeAnswer = false;
  // A second copy, though slots are copied into the table anyway; each case counts its own
  // removals from zero.
  auto undeletable2 = undeletable;
  std::vector<Case> cases = {
      {"presence fails", presenceFails, {}, Outcome::held(Held::oldUnreadable), 0, 0, {}},
      {"no former item", {}, {}, Outcome::nothingToMigrate(), 0, 0, {}},
      {"former read fails",
       former(KeychainRead::failure(-2070)),
       {},
       Outcome::held(Held::oldUnreadable),
       0,
       0,
       {}},
      {"former not text", former(KeychainRead::missing()), {}, Outcome::nothingToMigrate(), 0, 0, {}},
      {"both, different tokens",
       former(KeychainRead::value("old")),
       withCurrent({KeychainRead::value("new")}),
       Outcome::finishedEarlierRun(),
       1,
       0,
       {}},
      {"both, former undeletable",
       undeletable,
       withCurrent({KeychainRead::value("new")}),
       Outcome::held(Held::oldNotRemoved),
       1,
       0,
       {}},
      {"current unreadable",
       former(KeychainRead::value("tok")),
       withCurrent({KeychainRead::failure(-25308)}),
       Outcome::held(Held::newUnreadable),
       0,
       0,
       {}},
      {"write fails",
       former(KeychainRead::value("tok")),
       withCurrent({KeychainRead::missing()}, false),
       Outcome::held(Held::copyFailed),
       0,
       0,
       {"tok"}},
      {"read back differs",
       former(KeychainRead::value("tok")),
       withCurrent({KeychainRead::missing(), KeychainRead::value("tik")}),
       Outcome::held(Held::copyNotVerified),
       0,
       1,
       {"tok"}},
      {"read back missing",
       former(KeychainRead::value("tok")),
       withCurrent({KeychainRead::missing()}),
       Outcome::held(Held::copyNotVerified),
       0,
       1,
       {"tok"}},
      {"moved",
       former(KeychainRead::value("tok")),
       withCurrent({KeychainRead::missing(), KeychainRead::value("tok")}),
       Outcome::migrated(),
       1,
       0,
       {"tok"}},
      {"moved, former undeletable",
       undeletable2,
       withCurrent({KeychainRead::missing(), KeychainRead::value("tok")}),
       Outcome::held(Held::oldNotRemoved),
       1,
       0,
       {"tok"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(CredentialMigration::migrateOne(c.old, c.current), c.outcome);
    EXPECT_EQ(c.old.removals, c.oldRemovals);
    // Only the two read-back failures expect a removal here. After a refused write the current
    // slot is left alone.
    EXPECT_EQ(c.current.removals, c.currentRemovals);
    EXPECT_EQ(c.current.written, c.written);
    // In no case may anything be written to the former slot.
    EXPECT_TRUE(c.old.written.empty());
  }
}

TEST(CredentialMigrationTest, MovesEveryAccountInTheSecretsStore) {
  auto secrets = std::make_shared<FakeSecretStore>();
  secrets->put(keychain_items::formerAssistantCredential, "A", "token-a");
  // The item is present but can't be read as text, so it counts as nothing to migrate and stays
  // where it is.
  secrets->put(keychain_items::formerAssistantCredential, "B", "\xff\xfe");  // not UTF-8: left alone
  secrets->put(keychain_items::formerAssistantCredential, "stranger", "token-s");
  // Builds a slot factory for one service. The service pointer is captured by value because the
  // parameter is gone once this returns, while `secrets` belongs to the test and outlives the
  // factory.
  const auto slot = [&](const char* service) {
    return [&, service](const std::string& account) {
      return std::make_unique<KeychainStore>(service, account, secrets);
    };
  };
  const auto outcomes =
      CredentialMigration::migrate({"A", "B", "C"}, slot(keychain_items::formerAssistantCredential),
                                   slot(keychain_items::assistantCredential));
  // One outcome per account, in the order given: A is moved, B isn't text, and C has no item at
  // all.
  EXPECT_EQ(outcomes, (std::vector<Outcome>{Outcome::migrated(), Outcome::nothingToMigrate(),
                                            Outcome::nothingToMigrate()}));
  EXPECT_EQ(secrets->item(keychain_items::assistantCredential, "A"), "token-a");
  EXPECT_FALSE(secrets->item(keychain_items::formerAssistantCredential, "A"));
  EXPECT_TRUE(secrets->item(keychain_items::formerAssistantCredential, "B"));
  EXPECT_TRUE(secrets->item(keychain_items::formerAssistantCredential, "stranger"))
      << "not a grant: never touched";

  // Drops the calls recorded by the move above, so the check below sees only what the empty run
  // does.
  secrets->clearCalls();
  // With no accounts neither factory is called, so the store isn't reached.
  EXPECT_TRUE(CredentialMigration::migrate({}, slot(""), slot("")).empty());
  EXPECT_TRUE(secrets->calls().empty());
}

TEST(CredentialMigrationTest, AStopRequestEndsTheMoveBeforeTheNextAccount) {
  auto secrets = std::make_shared<FakeSecretStore>();
  secrets->put(keychain_items::formerAssistantCredential, "A", "token-a");
  secrets->put(keychain_items::formerAssistantCredential, "B", "token-b");
  const auto slot = [&](const char* service) {
    return [&, service](const std::string& account) {
      return std::make_unique<KeychainStore>(service, account, secrets);
    };
  };
  // Counts how often the stop function is asked. The first time 1 > 1 is false and A is moved; the
  // second time 2 > 1 is true and the run ends before B.
  int asked = 0;
  const auto outcomes =
      CredentialMigration::migrate({"A", "B"}, slot(keychain_items::formerAssistantCredential),
                                   slot(keychain_items::assistantCredential), [&] { return ++asked > 1; });
  // The result is shorter than the account list: B has no entry, not an entry marked as held.
  EXPECT_EQ(outcomes, (std::vector<Outcome>{Outcome::migrated()}));
  EXPECT_EQ(secrets->item(keychain_items::formerAssistantCredential, "B"), "token-b") << "not reached";
  EXPECT_FALSE(secrets->item(keychain_items::assistantCredential, "B"));
}

}  // namespace
}  // namespace tarvo
