/*
 * Moves each account's token from the former slot to the current one and deletes the former only
 * once the current slot holds a value. A run cut short between copy and deletion is completed by
 * the next one, which finds both items. Each account gets its own outcome, so one that is held
 * doesn't stop those after it.
 */
#include "assistants/CredentialMigration.h"

namespace tarvo {

CredentialMigration::Outcome CredentialMigration::migrateOne(const CredentialSlot& former,
                                                             const CredentialSlot& current) {
  const KeychainPresence presence = former.presence();
  if (presence.isError()) return Outcome::held(Held::oldUnreadable);
  if (presence.isAbsent()) return Outcome::nothingToMigrate();

  const KeychainRead old = former.read();
  if (old.isFailure()) return Outcome::held(Held::oldUnreadable);
  if (old.isMissing()) return Outcome::nothingToMigrate();

  const KeychainRead existing = current.read();
  // A value already in the current slot wins, even if it differs from the former one, which is
  // deleted without comparison.
  if (existing.isValue()) {
    return former.remove() ? Outcome::finishedEarlierRun() : Outcome::held(Held::oldNotRemoved);
  }
  if (existing.isFailure()) return Outcome::held(Held::newUnreadable);

  if (!current.write(old.text())) return Outcome::held(Held::copyFailed);
  const KeychainRead back = current.read();
  if (!back.isValue() || back.text() != old.text()) {
    // Removes the doubtful copy, since the next run would otherwise take it for a finished move
    // and delete the former item.
    current.remove();
    return Outcome::held(Held::copyNotVerified);
  }
  return former.remove() ? Outcome::migrated() : Outcome::held(Held::oldNotRemoved);
}

std::vector<CredentialMigration::Outcome> CredentialMigration::migrate(
    const std::vector<std::string>& accounts, const SlotFactory& former, const SlotFactory& current,
    const StopRequested& stopRequested) {
  std::vector<Outcome> outcomes;
  outcomes.reserve(accounts.size());
  for (const auto& account : accounts) {
    // Outcomes may therefore be fewer than accounts; the rest wait for a later run.
    if (stopRequested && stopRequested()) break;
    outcomes.push_back(migrateOne(*former(account), *current(account)));
  }
  return outcomes;
}

std::vector<CredentialMigration::Outcome> CredentialMigration::migrate(
    const std::vector<std::string>& accounts, const StopRequested& stopRequested) {
  return migrate(
      accounts,
      [](const std::string& account) {
        return std::make_unique<KeychainStore>(keychain_items::formerAssistantCredential, account);
      },
      [](const std::string& account) {
        return std::make_unique<KeychainStore>(keychain_items::assistantCredential, account);
      },
      stopRequested);
}

}  // namespace tarvo
