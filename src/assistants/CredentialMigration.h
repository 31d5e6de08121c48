#pragma once
// Moves assistant token items left under the former product's service to the current service:
// copy, verify by reading back, then delete the former item. Runs at every server start.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/KeychainStore.h"

namespace tarvo {

struct CredentialMigration {
  enum class Held { oldUnreadable, newUnreadable, copyFailed, copyNotVerified, oldNotRemoved };

  class Outcome {
   public:
    enum class Case { held, nothingToMigrate, migrated, finishedEarlierRun };
    static Outcome held(Held why) { return {Case::held, why}; }
    static Outcome nothingToMigrate() { return {Case::nothingToMigrate, Held::oldUnreadable}; }
    static Outcome migrated() { return {Case::migrated, Held::oldUnreadable}; }
    static Outcome finishedEarlierRun() { return {Case::finishedEarlierRun, Held::oldUnreadable}; }
    Case which() const { return case_; }
    Held why() const { return why_; }  // `held` only
    bool operator==(const Outcome& o) const {
      return case_ == o.case_ && (case_ != Case::held || why_ == o.why_);
    }

   private:
    Outcome(Case c, Held why) : case_(c), why_(why) {}
    Case case_;
    Held why_;
  };

  // The item of one account under the former or the current service.
  using SlotFactory = std::function<std::unique_ptr<CredentialSlot>(const std::string& account)>;

  // Asked before each account; true ends the move there (the application is quitting).
  using StopRequested = std::function<bool()>;

  // One outcome per account, in order, for the accounts reached. Production items in the secrets
  // store. Blocks on the secrets store: never call it on the GUI thread.
  static std::vector<Outcome> migrate(const std::vector<std::string>& accounts,
                                      const StopRequested& stopRequested = {});
  static std::vector<Outcome> migrate(const std::vector<std::string>& accounts, const SlotFactory& former,
                                      const SlotFactory& current, const StopRequested& stopRequested = {});
  static Outcome migrateOne(const CredentialSlot& former, const CredentialSlot& current);
};

}  // namespace tarvo
