/*
 * Loads and saves the two sign-in records as JSON text in keychain items. A load keeps three
 * outcomes apart: the item could not be read, there is no usable record, or a record was decoded.
 * A failed read is passed on with its status and not treated as signed out. Session loads first
 * run a process-wide guard, which pending sign-in loads do not.
 */
#include "core/SessionStores.h"

#include <chrono>
#include <mutex>

#include "support/Paths.h"

namespace tarvo {
namespace {

std::mutex& guardMutex() {
  static std::mutex m;
  return m;
}

std::function<void()>& loadGuard() {
  static std::function<void()> guard;
  return guard;
}

void passLoadGuard() {
  // The guard is copied under the lock and called after its release, so it may call setLoadGuard
  // itself without deadlocking, and a slow guard does not block other threads.
  std::function<void()> guard;
  {
    std::lock_guard lock(guardMutex());
    guard = loadGuard();
  }
  if (guard) guard();
}

}  // namespace

KeychainSessionStore KeychainSessionStore::live() {
  return KeychainSessionStore(KeychainStore(keychain_items::session, paths::loginUserName()));
}

void KeychainSessionStore::setLoadGuard(std::function<void()> guard) {
  std::lock_guard lock(guardMutex());
  loadGuard() = std::move(guard);
}

SessionLoad KeychainSessionStore::load() {
  passLoadGuard();
  KeychainRead read = keychain.read();
  if (read.isFailure()) return SessionLoad::unreadable(read.status());
  if (read.isMissing()) return SessionLoad::signedOut();
  std::optional<Session> session = Session::fromJSON(read.text());
  // A record that does not decode counts as signed out, but the item stays in the keychain.
  if (!session) return SessionLoad::signedOut();
  return SessionLoad::signedIn(std::move(*session));
}

bool KeychainSessionStore::save(const Session& session) {
  std::optional<std::string> text = session.toJSON();
  // Nothing is written when encoding fails, so the item keeps its earlier content.
  if (!text) return false;
  return keychain.write(*text);
}

bool KeychainSessionStore::remove() {
  return keychain.remove();
}

KeychainPendingSignInStore KeychainPendingSignInStore::live() {
  return KeychainPendingSignInStore(KeychainStore(keychain_items::signInPending, paths::loginUserName()));
}

PendingLoad KeychainPendingSignInStore::load(Date now) {
  KeychainRead read = keychain.read();
  // This return comes before any removal, so a record that is only unreadable for now survives.
  if (read.isFailure()) return PendingLoad::unreadable(read.status());
  if (read.isMissing()) return PendingLoad::none();
  std::optional<PendingSignIn> record = PendingSignIn::fromJSON(read.text());
  if (!record) {
    (void)keychain.remove();
    return PendingLoad::none();
  }
  // startedAt counts seconds from 1970, so now must be measured from the same epoch. A start time
  // in the future, as after the clock is set back, gives a negative age and drops the record.
  double nowSeconds = std::chrono::duration<double>(now.time_since_epoch()).count();
  double age = nowSeconds - record->startedAt;
  // Written so that an age that is not a number fails too.
  if (!(age >= 0 && age <= kLifetimeSeconds)) {
    (void)keychain.remove();
    return PendingLoad::none();
  }
  return PendingLoad::pending(std::move(*record));
}

bool KeychainPendingSignInStore::save(const PendingSignIn& record) {
  std::optional<std::string> text = record.toJSON();
  if (!text) return false;
  return keychain.write(*text);
}

bool KeychainPendingSignInStore::remove() {
  return keychain.remove();
}

SessionLoad loadStoredSession() {
  return KeychainSessionStore::live().load();
}

}  // namespace tarvo
