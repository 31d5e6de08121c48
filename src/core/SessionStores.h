#pragma once
// The session item and the pending e-mail sign-in item: their load results, the store interfaces
// the session actor works through, and their implementations over KeychainStore. Nothing caches
// a record: every load reads the item afresh.
#include <cstdint>
#include <functional>
#include <utility>

#include "core/KeychainStore.h"
#include "core/Session.h"
#include "support/Types.h"

namespace tarvo {

class SessionLoad {
 public:
  enum class Case { signedIn, unreadable, signedOut };

  static SessionLoad signedIn(Session session) { return SessionLoad(Case::signedIn, std::move(session), 0); }
  // The item could not be read; carries the failing status.
  static SessionLoad unreadable(std::int32_t status) { return SessionLoad(Case::unreadable, {}, status); }
  static SessionLoad signedOut() { return SessionLoad(Case::signedOut, {}, 0); }

  Case which() const { return case_; }
  bool isSignedIn() const { return case_ == Case::signedIn; }
  bool isUnreadable() const { return case_ == Case::unreadable; }
  bool isSignedOut() const { return case_ == Case::signedOut; }
  // signedIn only (an empty record otherwise).
  const Session& session() const { return session_; }
  // unreadable only (0 otherwise).
  std::int32_t status() const { return status_; }

  bool operator==(const SessionLoad&) const = default;

 private:
  SessionLoad(Case c, Session session, std::int32_t status)
      : case_(c), session_(std::move(session)), status_(status) {}
  Case case_;
  Session session_;
  std::int32_t status_;
};

class PendingLoad {
 public:
  enum class Case { pending, unreadable, none };

  static PendingLoad pending(PendingSignIn record) {
    return PendingLoad(Case::pending, std::move(record), 0);
  }
  static PendingLoad unreadable(std::int32_t status) { return PendingLoad(Case::unreadable, {}, status); }
  static PendingLoad none() { return PendingLoad(Case::none, {}, 0); }

  Case which() const { return case_; }
  bool isPending() const { return case_ == Case::pending; }
  bool isUnreadable() const { return case_ == Case::unreadable; }
  bool isNone() const { return case_ == Case::none; }
  // pending only.
  const PendingSignIn& record() const { return record_; }
  // unreadable only (0 otherwise).
  std::int32_t status() const { return status_; }

  bool operator==(const PendingLoad&) const = default;

 private:
  PendingLoad(Case c, PendingSignIn record, std::int32_t status)
      : case_(c), record_(std::move(record)), status_(status) {}
  Case case_;
  PendingSignIn record_;
  std::int32_t status_;
};

// `remove` is the delete operation (a C++ keyword); an absent item counts as deleted.
class SessionStoring {
 public:
  virtual ~SessionStoring() = default;
  virtual SessionLoad load() = 0;
  virtual bool save(const Session& session) = 0;
  virtual bool remove() = 0;
};

class PendingSignInStoring {
 public:
  virtual ~PendingSignInStoring() = default;
  virtual PendingLoad load(Date now) = 0;
  virtual bool save(const PendingSignIn& record) = 0;
  virtual bool remove() = 0;
};

class KeychainSessionStore final : public SessionStoring {
 public:
  explicit KeychainSessionStore(KeychainStore keychain) : keychain(std::move(keychain)) {}
  // The session item of the login user ("com.tarvoai.session").
  static KeychainSessionStore live();

  // Passes the load guard first (see setLoadGuard). A failed read is unreadable with its status;
  // a missing item or text that does not decode is signedOut, and the item is left as it is.
  SessionLoad load() override;
  // False without touching the item when the record cannot be encoded.
  bool save(const Session& session) override;
  bool remove() override;

  // Runs before every load of the session item, from whichever thread. The one-time move of the
  // former product's places installs its once-guard here, so that a session it moves is found.
  static void setLoadGuard(std::function<void()> guard);

  KeychainStore keychain;
};

class KeychainPendingSignInStore final : public PendingSignInStoring {
 public:
  // A pending sign-in lives this long after its latest link request, both ends included.
  static constexpr double kLifetimeSeconds = 1200;

  explicit KeychainPendingSignInStore(KeychainStore keychain) : keychain(std::move(keychain)) {}
  // The pending item of the login user ("com.tarvoai.signin-pending").
  static KeychainPendingSignInStore live();

  // A failed read is unreadable with its status; a missing item is none. An undecodable record,
  // or one started in the future or more than kLifetimeSeconds ago, is stale: it is deleted
  // (the deletion's result unchecked) and gives none.
  PendingLoad load(Date now) override;
  bool save(const PendingSignIn& record) override;
  bool remove() override;

  KeychainStore keychain;
};

// The stored session as every reader outside the session actor sees it (menu, home page,
// framing, diagnostics): KeychainSessionStore::live().load(). Synchronous; call it off the
// GUI thread.
SessionLoad loadStoredSession();

}  // namespace tarvo
