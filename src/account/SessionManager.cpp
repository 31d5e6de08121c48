/*
 * Carries out token refresh, sign-in and sign-out against two stored items, the session and the
 * pending sign-in. The usual path is to read the store under the mutex, release it for the relay
 * call, then lock and read again before writing, because another caller may have changed the item
 * meanwhile. Callers that find refreshInFlight_ set wait for that refresh's outcome, while
 * exchangeInFlight_ turns a second code exchange away. The mutex is not recursive, so the methods
 * ending in Locked expect it held, and the ones that lock it themselves must not be called under
 * it.
 */
#include "account/SessionManager.h"

#include "core/PKCE.h"
#include "migration/MigrationPlan.h"
#include "platform/prefs/Preferences.h"
#include "support/Log.h"
#include "support/Text.h"

namespace tarvo {

namespace {

// T cannot be deduced from the argument, so callers name it, as in fail<RelayMe>(error).
template <class T>
std::expected<T, SignInFailure> fail(RelayError e) {
  return std::unexpected(SignInFailure(e));
}
template <class T>
std::expected<T, SignInFailure> fail(SessionError e) {
  return std::unexpected(SignInFailure(e));
}

// False for a SessionError too, so exchange counts only refusals that came from the relay.
bool isRelayUnauthorized(const SignInFailure& failure) {
  const RelayError* relay = std::get_if<RelayError>(&failure);
  return relay && relay->kind == RelayError::Kind::unauthorized;
}

}  // namespace

SessionManager::SessionManager(Dependencies dependencies) : deps_(std::move(dependencies)) {}

std::shared_ptr<SessionManager> SessionManager::live(PreferenceDomain& preferences) {
  MigrationPlan::runOnce();
  Dependencies d;
  d.store = std::make_shared<KeychainSessionStore>(KeychainSessionStore::live());
  d.pending = std::make_shared<KeychainPendingSignInStore>(KeychainPendingSignInStore::live());
  if (auto base = relayBaseURL()) {
    d.client.emplace(*base, std::make_shared<URLSessionRelayTransport>(true));
  }
  // Captured by reference: preferences must outlive the manager, which the empty deleter below
  // keeps alive for good.
  d.setSignedOutNoticePending = [&preferences](bool value) {
    MigrationPlan::runOnce();
    preferences.set("signedOutNoticePending", value);
  };
  return std::shared_ptr<SessionManager>(new SessionManager(std::move(d)), [](SessionManager*) {});
}

double SessionManager::nowSeconds() const {
  const Date now = deps_.clock ? deps_.clock->now() : Clock::system().now();
  return std::chrono::duration<double>(now.time_since_epoch()).count();
}

// Callers hold mutex_, so the callback must not call a manager method that locks; it would
// deadlock.
void SessionManager::setNotice(bool value) {
  if (deps_.setSignedOutNoticePending) deps_.setSignedOutNoticePending(value);
}

SessionLoad SessionManager::load() {
  Lock lock(mutex_);
  return deps_.store->load();
}

bool SessionManager::isStoreUnreadable() {
  Lock lock(mutex_);
  return deps_.store->load().isUnreadable();
}

// ---- Token access and refresh ----

std::optional<RelayError> SessionManager::runWithAccessToken(
    const std::function<bool(const std::string&)>& attempt) {
  std::string token;
  {
    Lock lock(mutex_);
    SessionLoad s = deps_.store->load();
    if (!s.isSignedIn()) return RelayError::unauthorized();
    token = s.session().accessToken;
  }
  // True means refused. Success or another failure ends here, and the caller keeps that result.
  if (!attempt(token)) return std::nullopt;

  // Passing the refused token lets refresh notice that it has already been replaced and skip the
  // relay call.
  switch (refresh(token)) {
    case RefreshOutcome::refreshed: {
      std::string renewed;
      {
        Lock lock(mutex_);
        // Read again because refreshed does not say which tokens are stored now, and a sign-out
        // may have come since.
        SessionLoad s = deps_.store->load();
        if (!s.isSignedIn()) return RelayError::unauthorized();
        renewed = s.session().accessToken;
      }
      // The second run's result stands, a second refusal included.
      (void)attempt(renewed);
      return std::nullopt;
    }
    case RefreshOutcome::signedOut:
    case RefreshOutcome::noSession:
      return RelayError::unauthorized();
    case RefreshOutcome::failedTransiently:
    case RefreshOutcome::storeFailed:
      return RelayError::unavailable();
  }
  return RelayError::unavailable();
}

RelaySendResult SessionManager::withAccessToken(const FramingSession::Operation& operation) {
  // The lambda selects the template overload; passing operation itself would pick this function
  // again and recurse without end.
  return withAccessToken([&](const std::string& token) { return operation(token); });
}

RefreshOutcome SessionManager::refresh(const std::optional<std::string>& expectedAccessToken) {
  Lock lock(mutex_);
  if (refreshInFlight_) {
    // Copied before unlocking, because the caller running the refresh resets refreshInFlight_ when
    // it is done.
    std::shared_future<RefreshOutcome> running = *refreshInFlight_;
    lock.unlock();
    if (deps_.onJoinRefresh) deps_.onJoinRefresh();
    return running.get();
  }
  if (expectedAccessToken) {
    SessionLoad s = deps_.store->load();
    // A caller refused with a0 while the store holds a1 can retry at once. A store without a
    // readable session falls through, and runRefresh reports noSession.
    if (s.isSignedIn() && s.session().accessToken != *expectedAccessToken) return RefreshOutcome::refreshed;
  }
  std::promise<RefreshOutcome> promise;
  // Published under the same lock as the check above, so two callers cannot both start a refresh.
  refreshInFlight_ = promise.get_future().share();
  lock.unlock();

  // Joiners wait on this promise: it is kept whatever happens inside the refresh.
  RefreshOutcome outcome = RefreshOutcome::failedTransiently;
  try {
    outcome = runRefresh();
  } catch (...) {
    TARVO_LOG(account, "session refresh threw ", log::currentExceptionType(),
              "; counted as a transient failure");
  }
  // Fulfilled before refreshInFlight_ is cleared: a caller arriving between the two steps joins
  // and gets this outcome without another relay call.
  promise.set_value(outcome);

  lock.lock();
  refreshInFlight_.reset();
  return outcome;
}

// None tells runRefresh to go ahead and save. An unreadable item counts as that too, since the
// relay has already issued new tokens and dropping them would lose them.
std::optional<RefreshOutcome> SessionManager::storedRefreshStateLocked(std::string_view sent) {
  SessionLoad s = deps_.store->load();
  if (s.isUnreadable()) return std::nullopt;
  if (s.isSignedOut()) return RefreshOutcome::noSession;
  if (s.session().refreshToken == sent) return std::nullopt;
  return RefreshOutcome::refreshed;
}

std::optional<RefreshOutcome> SessionManager::storedRefreshState(std::string_view sent) {
  Lock lock(mutex_);
  return storedRefreshStateLocked(sent);
}

RefreshOutcome SessionManager::runRefresh() {
  if (!deps_.client) return RefreshOutcome::noSession;
  Session before;
  {
    Lock lock(mutex_);
    SessionLoad s = deps_.store->load();
    if (!s.isSignedIn()) return RefreshOutcome::noSession;
    // The whole session is kept, not just the token, so its names are at hand if the item cannot
    // be read after the call.
    before = s.session();
  }
  const std::string& sent = before.refreshToken;

  auto tokens = deps_.client->refresh(sent);

  // Read, check and save (or delete) in one stretch, so no sign-out or sign-in slips between.
  Lock lock(mutex_);
  if (tokens) {
    // A sign-out during the call gives noSession and the new tokens are dropped; a different
    // refresh token means a newer session, which must not be overwritten.
    if (auto state = storedRefreshStateLocked(sent)) return *state;
    SessionLoad again = deps_.store->load();
    // The names may have changed during the call, for instance through fetchMe, so a fresh copy
    // wins over the earlier one.
    const Session& names = again.isSignedIn() ? again.session() : before;
    Session renewed{tokens->refreshToken, tokens->accessToken, tokens->deviceId, names.displayName,
                    names.email};
    return deps_.store->save(renewed) ? RefreshOutcome::refreshed : RefreshOutcome::storeFailed;
  }
  // A 503, for example, says nothing about the refresh token, so the session stays and a later
  // call can try again.
  if (tokens.error().kind != RelayError::Kind::unauthorized) return RefreshOutcome::failedTransiently;

  SessionLoad current = deps_.store->load();
  // Only a refresh token that was read and still matches the refused one is removed; an item
  // that cannot be read now is left alone.
  if (current.isUnreadable()) return RefreshOutcome::noSession;
  if (current.isSignedOut()) return RefreshOutcome::noSession;
  // The refusal concerned the old token; a session stored meanwhile is left for the caller to
  // retry with.
  if (current.session().refreshToken != sent) return RefreshOutcome::refreshed;
  (void)deps_.store->remove();
  setNotice(true);
  return RefreshOutcome::signedOut;
}

void SessionManager::refreshAtLaunchIfNeeded() {
  {
    Lock lock(mutex_);
    // The flag is set before the refresh and not taken back, so a failed launch refresh is not
    // repeated by this method.
    if (didRefreshAtLaunch_) return;
    didRefreshAtLaunch_ = true;
  }
  (void)refresh(std::nullopt);
}

// ---- Account ----

std::expected<RelayMe, RelayError> SessionManager::fetchMe() {
  if (!deps_.client) return std::unexpected(RelayError::notConfigured());
  const RelayClient& client = *deps_.client;
  std::expected<RelayMe, RelayError> me =
      withAccessToken([&](const std::string& token) { return client.me(token); });
  if (!me) return me;

  Lock lock(mutex_);
  SessionLoad s = deps_.store->load();
  if (s.isSignedIn()) {
    const Session& stored = s.session();
    // Compared with the session as it is stored now, and saved only on a difference, which spares
    // a keyring write on an unchanged fetch.
    if (stored.displayName != me->displayName || !stored.email || *stored.email != me->email) {
      Session updated = stored;
      // A name missing from the answer clears the stored one.
      updated.displayName = me->displayName;
      updated.email = me->email;
      (void)deps_.store->save(updated);
    }
  }
  return me;
}

std::expected<RelayMe, RelayError> SessionManager::updateDisplayName(std::string_view name) {
  if (!deps_.client) return std::unexpected(RelayError::notConfigured());
  const RelayClient& client = *deps_.client;
  std::expected<void, RelayError> updated =
      withAccessToken([&](const std::string& token) { return client.updateMe(name, token); });
  if (!updated) return std::unexpected(updated.error());
  // The fetch also brings the new name into the stored session. If it fails, the caller gets that
  // error although the relay has accepted the name.
  return fetchMe();
}

bool SessionManager::signOut() {
  std::optional<std::string> refreshToken;
  {
    Lock lock(mutex_);
    SessionLoad s = deps_.store->load();
    // Taken before the delete, because logout needs it afterwards.
    if (s.isSignedIn()) refreshToken = s.session().refreshToken;
    // On failure nothing else has changed yet: the notice, the pending item and the relay are
    // untouched.
    if (!deps_.store->remove()) return false;
    setNotice(false);
    (void)deps_.pending->remove();
  }
  // The result is ignored, as the local sign-out is already complete and must not depend on the
  // relay.
  if (refreshToken && deps_.client) (void)deps_.client->logout(*refreshToken);
  return true;
}

// ---- Sign-in flows ----

SessionManager::SignInResult<void> SessionManager::requireSignedOutLocked() {
  SessionLoad s = deps_.store->load();
  // An unreadable item might hold a session, so the flow stops here rather than go on to overwrite
  // it.
  if (s.isUnreadable()) return fail<void>(SessionError::keychainWriteFailed());
  if (s.isSignedOut()) return {};
  const Session& stored = s.session();
  std::optional<std::string> as = stored.email;
  if (stored.displayName) {
    std::string trimmed = text::trimWhitespaceAndNewlines(*stored.displayName);
    // A name made only of whitespace leaves the email in place, and the email is passed on
    // untrimmed.
    if (!trimmed.empty()) as = std::move(trimmed);
  }
  return fail<void>(SessionError::alreadySignedIn(std::move(as)));
}

SessionManager::SignInResult<void> SessionManager::requireSignedOut() {
  Lock lock(mutex_);
  return requireSignedOutLocked();
}

PendingLoad SessionManager::loadPendingLocked() {
  const Date now = deps_.clock ? deps_.clock->now() : Clock::system().now();
  PendingLoad loaded = deps_.pending->load(now);
  if (!loaded.isPending()) return loaded;
  const PendingSignIn& record = loaded.record();
  // The age limit is left to the store, which is given the time. A malformed verifier or a count
  // outside 0 to 2 makes the record unusable, and it is deleted so that callers see none.
  if (PKCE::isValidVerifier(record.verifier) && record.failures >= 0 &&
      record.failures < kMaxExchangeFailures) {
    return loaded;
  }
  (void)deps_.pending->remove();
  return PendingLoad::none();
}

PendingLoad SessionManager::loadPending() {
  Lock lock(mutex_);
  return loadPendingLocked();
}

bool SessionManager::clearPendingSignIn() {
  Lock lock(mutex_);
  return deps_.pending->remove();
}

SessionManager::SignInResult<void> SessionManager::requestEmailLink(std::string_view email) {
  if (!deps_.client) return fail<void>(RelayError::notConfigured());
  std::string verifier = PKCE::makeVerifier();
  const double startedAt = nowSeconds();
  bool fresh = true;
  std::int64_t generation = 0;
  std::string challenge;
  {
    Lock lock(mutex_);
    PendingLoad loaded = loadPendingLocked();
    if (loaded.isUnreadable()) return fail<void>(SessionError::keychainUnreadable());
    if (loaded.isPending()) {
      // Keeping the verifier keeps the challenge, so a link from an earlier request still matches
      // the stored record.
      verifier = loaded.record().verifier;
      fresh = false;
    }
    // Say request 1 creates the record and request 2 reuses it, raising the generation to 2. If
    // request 1 then fails, 2 differs from its own 1 and the record stays for request 2.
    generation = ++requestGeneration_;
    // Saved before the relay is asked, so the verifier is in place when the link comes back. The
    // start time and the failure count begin anew.
    if (!deps_.pending->save(PendingSignIn{verifier, startedAt, 0})) {
      return fail<void>(SessionError::keychainWriteFailed());
    }
    challenge = PKCE::challenge(verifier);
  }

  auto sent = deps_.client->startEmail(email, challenge);
  if (sent) return {};

  Lock lock(mutex_);
  if (fresh && requestGeneration_ == generation) (void)deps_.pending->remove();
  return fail<void>(sent.error());
}

SessionManager::SignInResult<RelayMe> SessionManager::completeEmailLink(std::string_view linkToken) {
  if (!deps_.client) return fail<RelayMe>(RelayError::notConfigured());
  PendingSignIn pendingSignIn;
  {
    Lock lock(mutex_);
    // Checked before the link token is sent, so a signed-in caller does not spend it.
    if (auto signedOut = requireSignedOutLocked(); !signedOut) return std::unexpected(signedOut.error());
    PendingLoad loaded = loadPendingLocked();
    if (loaded.isUnreadable()) return fail<RelayMe>(SessionError::keychainUnreadable());
    if (loaded.isNone()) return fail<RelayMe>(RelayError::unauthorized());
    // The flag is shared with handleReturn, so a pasted link and a returned code cannot use the
    // same verifier at once.
    if (exchangeInFlight_) return fail<RelayMe>(RelayError::malformed());
    exchangeInFlight_ = true;
    pendingSignIn = loaded.record();
  }

  // The lambda brings its early returns together, so each of them passes the line that clears the
  // flag.
  SignInResult<RelayMe> result = [&]() -> SignInResult<RelayMe> {
    auto code = deps_.client->emailCallback(linkToken);
    if (!code) return fail<RelayMe>(code.error());
    return exchange(*code, pendingSignIn);
  }();

  Lock lock(mutex_);
  exchangeInFlight_ = false;
  return result;
}

SignInReturnResult SessionManager::handleReturn(std::string_view code) {
  PendingSignIn pendingSignIn;
  {
    Lock lock(mutex_);
    PendingLoad loaded = loadPendingLocked();
    if (loaded.isUnreadable())
      return SignInReturnResult::failed(signInErrorMessage(SessionError::keychainUnreadable()));
    // A code that arrives with no sign-in waiting is dropped without a message.
    if (loaded.isNone()) return SignInReturnResult::ignored();
    // 32 bytes in unpadded base64url make 43 characters; another shape is dropped before the relay
    // is called.
    if (code.size() != 43 || !isBase64URLAlphabet(code)) return SignInReturnResult::ignored();
    if (exchangeInFlight_) return SignInReturnResult::ignored();
    if (!deps_.client) return SignInReturnResult::failed(signInErrorMessage(RelayError::notConfigured()));
    exchangeInFlight_ = true;
    pendingSignIn = loaded.record();
  }

  SignInResult<RelayMe> result = exchange(code, pendingSignIn);
  {
    Lock lock(mutex_);
    exchangeInFlight_ = false;
  }
  if (result) return SignInReturnResult::signedIn(std::move(*result));
  const SessionError* session = std::get_if<SessionError>(&result.error());
  if (session && session->kind == SessionError::Kind::alreadySignedIn) {
    return SignInReturnResult::alreadySignedIn(signInErrorMessage(*session));
  }
  return SignInReturnResult::failed(signInErrorMessage(result.error()));
}

SessionManager::SignInResult<RelayMe> SessionManager::exchange(std::string_view code,
                                                               const PendingSignIn& pendingSignIn) {
  {
    Lock lock(mutex_);
    // Needed although completeEmailLink has checked: a session may have been stored during its
    // callback, and handleReturn makes no check of its own.
    if (auto signedOut = requireSignedOutLocked(); !signedOut) {
      const SessionError& e = std::get<SessionError>(signedOut.error());
      // With a session present the pending record has no further use. When the item is merely
      // unreadable the record is kept for another try.
      if (e.kind == SessionError::Kind::alreadySignedIn) (void)deps_.pending->remove();
      return std::unexpected(signedOut.error());
    }
  }
  if (!deps_.client) return fail<RelayMe>(RelayError::notConfigured());

  auto tokens = deps_.client->exchange(code, pendingSignIn.verifier);
  if (!tokens) {
    SignInFailure failure(tokens.error());
    // Other failures, such as a 503, do not use up one of the tries.
    if (isRelayUnauthorized(failure)) recordFailure(pendingSignIn.verifier);
    return std::unexpected(failure);
  }
  return adopt(*tokens);
}

void SessionManager::recordFailure(std::string_view verifier) {
  Lock lock(mutex_);
  PendingLoad loaded = loadPendingLocked();
  // The verifier must match, so a late refusal is not charged to a newer sign-in.
  if (!loaded.isPending() || loaded.record().verifier != verifier) return;
  PendingSignIn counted = loaded.record();
  counted.failures += 1;
  // With a limit of 3, counts 1 and 2 are saved and the third refusal removes the record.
  if (counted.failures < kMaxExchangeFailures) {
    (void)deps_.pending->save(counted);
  } else {
    (void)deps_.pending->remove();
  }
}

SessionManager::SignInResult<RelayMe> SessionManager::adopt(const RelayTokens& tokens) {
  if (!deps_.client) return fail<RelayMe>(RelayError::notConfigured());
  {
    Lock lock(mutex_);
    // Another session may have been stored while the code was being exchanged; it is not replaced.
    if (auto signedOut = requireSignedOutLocked(); !signedOut) return std::unexpected(signedOut.error());
    // The names stay empty until fetchMe below fills them in.
    Session session{tokens.refreshToken, tokens.accessToken, tokens.deviceId, std::nullopt, std::nullopt};
    if (!deps_.store->save(session)) return fail<RelayMe>(SessionError::keychainWriteFailed());
    setNotice(false);
    (void)deps_.pending->remove();
  }
  auto me = fetchMe();
  // The session stays stored on this path, so the caller gets an error while being signed in.
  if (!me) return fail<RelayMe>(me.error());
  return std::move(*me);
}

std::optional<Url> SessionManager::startURL(SignInMethod method) const {
  // Email sign-in begins with requestEmailLink and has no start page.
  if (method == SignInMethod::email || !deps_.client) return std::nullopt;
  return deps_.client->baseURL().appendingPath("v1/auth/" + std::string(rawValue(method)) + "/start");
}

std::vector<SignInMethod> SessionManager::providers() const {
  if (!deps_.client) return {};
  return deps_.client->providers();
}

}  // namespace tarvo
