#pragma once
// The single owner of the account session. It keeps no tokens in memory: every operation reads
// the session item through its store, so the item is the only truth and readers outside see the
// same state.
//
// An actor: its synchronous stretches (store reads and writes, flag and field changes) run under
// one mutex, which is released around every relay call. Concurrent refreshes share one
// std::shared_future, so at most one refresh call is in flight. Every operation blocks; call
// them off the GUI thread.
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "account/SignInMessages.h"
#include "core/SessionStores.h"
#include "core/SignInCallback.h"
#include "relay/Framer.h"
#include "relay/RelayClient.h"
#include "support/Clock.h"

namespace tarvo {

class PreferenceDomain;

enum class RefreshOutcome {
  refreshed,          // new tokens stored, or the stored tokens already differ from the caller's
  signedOut,          // the relay refused the refresh token and the session item was deleted
  noSession,          // no client, no readable session, or it disappeared during the call
  failedTransiently,  // the refresh call failed otherwise; the session is kept
  storeFailed,        // new tokens arrived but could not be stored
};

class SessionManager final : public FramingSession {
 public:
  struct Dependencies {
    std::shared_ptr<SessionStoring> store;
    std::optional<RelayClient> client;  // none when no relay base URL is configured
    std::shared_ptr<PendingSignInStoring> pending;
    const Clock* clock = nullptr;  // the system clock when none
    // Writes the preference "signedOutNoticePending" (after the migration once-guard).
    std::function<void(bool)> setSignedOutNoticePending;
    // Test probe: runs when a caller joins a refresh already in flight.
    std::function<void()> onJoinRefresh;
  };

  template <class T>
  using SignInResult = std::expected<T, SignInFailure>;

  explicit SessionManager(Dependencies dependencies);

  // A manager over the keyring and the relay that keeps the sign-out notice in `preferences`.
  // Never freed: the framing requests and the warmer hold it for the whole run. The composition
  // root makes one per process.
  static std::shared_ptr<SessionManager> live(PreferenceDomain& preferences);

  SessionLoad load();
  bool isStoreUnreadable() override;

  // Runs `operation` with the stored access token; after a refusal (RelayError::unauthorized)
  // it refreshes once and runs it once more. Its own failures are RelayError::unauthorized (no
  // usable session, signed out) and RelayError::unavailable (refresh failed or not stored).
  // `operation` returns std::expected<T, E> with E constructible from RelayError.
  template <class Op>
  auto withAccessToken(Op&& operation) -> std::invoke_result_t<Op&, const std::string&>;
  RelaySendResult withAccessToken(const FramingSession::Operation& operation) override;

  RefreshOutcome refresh(const std::optional<std::string>& expectedAccessToken = std::nullopt);
  void refreshAtLaunchIfNeeded();
  std::expected<RelayMe, RelayError> fetchMe();
  std::expected<RelayMe, RelayError> updateDisplayName(std::string_view name);
  // False only when the session item could not be deleted.
  bool signOut();

  // Sign-in flows.
  SignInResult<void> requireSignedOut();
  PendingLoad loadPending();
  bool clearPendingSignIn();
  SignInResult<void> requestEmailLink(std::string_view email);
  SignInResult<RelayMe> completeEmailLink(std::string_view linkToken);
  SignInReturnResult handleReturn(std::string_view code);
  SignInResult<RelayMe> exchange(std::string_view code, const PendingSignIn& pendingSignIn);
  void recordFailure(std::string_view verifier);
  SignInResult<RelayMe> adopt(const RelayTokens& tokens);
  std::optional<Url> startURL(SignInMethod method) const;
  std::vector<SignInMethod> providers() const;

  // Whether the session that was refreshed with `sent` is still the stored one: none when it is
  // (or the item cannot be read), noSession when it is gone, refreshed when it was replaced.
  std::optional<RefreshOutcome> storedRefreshState(std::string_view sent);

  static constexpr std::int64_t kMaxExchangeFailures = 3;

 private:
  using Lock = std::unique_lock<std::mutex>;

  // Runs `attempt` with the access token, refreshing once and running it again when it reports
  // a refusal. Returns the manager's own failure, or none when the last attempt's result stands.
  std::optional<RelayError> runWithAccessToken(const std::function<bool(const std::string&)>& attempt);
  RefreshOutcome runRefresh();

  // Under the mutex.
  std::optional<RefreshOutcome> storedRefreshStateLocked(std::string_view sent);
  SignInResult<void> requireSignedOutLocked();
  PendingLoad loadPendingLocked();
  double nowSeconds() const;
  void setNotice(bool value);

  template <class E>
  static bool isUnauthorized(const E& error);

  Dependencies deps_;
  std::mutex mutex_;
  std::optional<std::shared_future<RefreshOutcome>> refreshInFlight_;
  bool didRefreshAtLaunch_ = false;
  bool exchangeInFlight_ = false;
  std::int64_t requestGeneration_ = 0;
};

template <class E>
bool SessionManager::isUnauthorized(const E& error) {
  if constexpr (std::is_same_v<E, RelayError>) {
    return error.kind == RelayError::Kind::unauthorized;
  } else if constexpr (requires { std::get_if<RelayError>(&error); }) {
    const RelayError* relay = std::get_if<RelayError>(&error);
    return relay && relay->kind == RelayError::Kind::unauthorized;
  } else {
    return false;
  }
}

template <class Op>
auto SessionManager::withAccessToken(Op&& operation) -> std::invoke_result_t<Op&, const std::string&> {
  using Result = std::invoke_result_t<Op&, const std::string&>;
  std::optional<Result> last;
  std::optional<RelayError> own = runWithAccessToken([&](const std::string& token) {
    last.emplace(operation(token));
    return !last->has_value() && isUnauthorized(last->error());
  });
  if (own || !last) {
    return Result(std::unexpect, typename Result::error_type(own.value_or(RelayError::unauthorized())));
  }
  return std::move(*last);
}

}  // namespace tarvo
