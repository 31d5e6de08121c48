/*
 * Runs a real SessionManager over a fake keyring and a fake relay whose answers are chosen by URL
 * path. Route handlers run inside the relay call, while the manager's mutex is free, so a test can
 * change the store, make it fail or call the manager again from a handler and so place an event
 * exactly between the manager's read and its later write. Tokens are numbered, session "1" being
 * r1, a1 and d1, so an assertion on a token also tells which refresh or sign-in it came from.
 */
#include "account/SessionManager.h"

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/PKCE.h"
#include "platform/secrets/FakeSecretStore.h"
#include "relay/FakeRelayTransport.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using Route = std::function<RelaySendResult(const RelayRequest&)>;

const std::string kUser = "user";
const std::string kCode = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijk-_0123";  // 43 base64url characters

// A refusal or server error is still a delivered answer at this level; turning the status into a
// RelayError is left to the code under test.
RelaySendResult answer(int status, std::string_view body = {}, HeaderFields headers = {}) {
  RelayAnswer a;
  a.body.assign(body.begin(), body.end());
  a.response.statusCode = status;
  a.response.headerFields = std::move(headers);
  return a;
}

// For "1" the body carries r1, a1 and d1, matching what storeSession("1") writes.
RelaySendResult tokensAnswer(const std::string& n) {
  return answer(
      200, R"({"refreshToken":"r)" + n + R"(","accessToken":"a)" + n + R"(","deviceId":"d)" + n + R"("})");
}

// The name is compared case-sensitively, and a missing header gives an empty string, so a test can
// assert absence by comparing with "".
std::string header(const RelayRequest& r, std::string_view name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return {};
}

// Parsing throws on an empty or malformed body, so use it only for requests that carry JSON.
nlohmann::json body(const RelayRequest& r) {
  return nlohmann::json::parse(r.body.begin(), r.body.end());
}

class SessionManagerTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
  std::shared_ptr<FakeRelayTransport> transport = std::make_shared<FakeRelayTransport>();
  ManualClock clock;
  std::mutex noticeMutex;
  std::vector<bool> notices;
  std::function<void()> onJoin;
  std::map<std::string, Route> routes;  // by path

  // Must stay below secrets, transport and clock, since make copies the two pointers and takes the
  // clock's address while the fixture is being built.
  std::shared_ptr<SessionManager> manager = make(true);

  void SetUp() override {
    transport->setHandler([this](const RelayRequest& r) -> RelaySendResult {
      // Looked up on each request, so a test can add or replace a route after the manager exists.
      // A path without a route answers 404.
      auto it = routes.find(r.url->path());
      if (it == routes.end()) return answer(404);
      return it->second(r);
    });
  }

  // Managers made here share the same secrets, so a second one without a client sees the items of
  // the first.
  std::shared_ptr<SessionManager> make(bool withClient) {
    SessionManager::Dependencies d;
    d.store = std::make_shared<KeychainSessionStore>(KeychainStore(keychain_items::session, kUser, secrets));
    d.pending = std::make_shared<KeychainPendingSignInStore>(
        KeychainStore(keychain_items::signInPending, kUser, secrets));
    if (withClient) d.client.emplace(*Url::parse("https://relay.example.com/"), transport);
    d.clock = &clock;
    d.setSignedOutNoticePending = [this](bool v) {
      // Locked because tests may call the manager from several threads.
      std::lock_guard lock(noticeMutex);
      notices.push_back(v);
    };
    d.onJoinRefresh = [this] {
      // onJoin is read when the probe fires, because the manager is built before a test can set
      // it.
      if (onJoin) onJoin();
    };
    return std::make_shared<SessionManager>(std::move(d));
  }

  // Writes past the manager and its mutex, so a handler can use it in the middle of a call. Tests
  // that expect no writes rely on put not being counted as one.
  void storeSession(const std::string& n, std::optional<std::string> name = std::nullopt,
                    std::optional<std::string> email = std::nullopt) {
    Session s{"r" + n, "a" + n, "d" + n, std::move(name), std::move(email)};
    secrets->put(keychain_items::session, kUser, *s.toJSON());
  }
  // Reads the fake directly, which still works after failWith has made the manager's own reads
  // fail.
  std::optional<Session> storedSession() const {
    auto text = secrets->item(keychain_items::session, kUser);
    return text ? Session::fromJSON(*text) : std::nullopt;
  }
  void storePending(PendingSignIn p) { secrets->put(keychain_items::signInPending, kUser, *p.toJSON()); }
  std::optional<PendingSignIn> storedPending() const {
    auto text = secrets->item(keychain_items::signInPending, kUser);
    return text ? PendingSignIn::fromJSON(*text) : std::nullopt;
  }
  double nowSeconds() const { return std::chrono::duration<double>(clock.now().time_since_epoch()).count(); }
  PendingSignIn freshPending(std::int64_t failures = 0) {
    return PendingSignIn{PKCE::makeVerifier(), nowSeconds(), failures};
  }
  std::size_t count(std::string_view path) const {
    std::size_t n = 0;
    for (const RelayRequest& r : transport->requests()) n += r.url->path() == path;
    return n;
  }
  // /v1/me answers 401 for every access token but the one given.
  void meAccepts(const std::string& access, std::string meBody = R"({"email":"ann@example.com"})") {
    // Captured by value, because the route outlives this call and its arguments.
    routes["/v1/me"] = [access, meBody](const RelayRequest& r) {
      return header(r, "Authorization") == "Bearer " + access ? answer(200, meBody) : answer(401);
    };
  }
};

// ---- Refresh and token access ----

TEST_F(SessionManagerTest, TwoRefusedCallersShareOneRefreshAndBothRetryOnce) {
  storeSession("0");
  meAccepts("a1");
  std::promise<void> joined;
  std::atomic<int> joins = 0;
  onJoin = [&] {
    // Only the first join fulfils the promise; a second set_value would throw.
    if (++joins == 1) joined.set_value();
  };
  routes["/v1/auth/refresh"] = [&](const RelayRequest&) {
    // Hold the refresh until the second caller has joined it (bounded).
    joined.get_future().wait_for(5s);
    return tokensAnswer("1");
  };

  auto first = std::async(std::launch::async, [&] { return manager->fetchMe(); });
  auto second = std::async(std::launch::async, [&] { return manager->fetchMe(); });
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());

  // Both callers are refused with a0. One starts the refresh, so exactly one is left to join it.
  EXPECT_EQ(joins, 1);
  EXPECT_EQ(count("/v1/auth/refresh"), 1u);
  int refusedRuns = 0, retries = 0;
  for (const RelayRequest& r : transport->requests()) {
    if (r.url->path() != "/v1/me") continue;
    (header(r, "Authorization") == "Bearer a0" ? refusedRuns : retries)++;
  }
  // Four account calls in all: two refused with a0, then one retry for each caller with a1.
  EXPECT_EQ(refusedRuns, 2);
  EXPECT_EQ(retries, 2);
  EXPECT_EQ(storedSession()->accessToken, "a1");
}

TEST_F(SessionManagerTest, ACallerWhoseTokenWasAlreadyReplacedRetriesWithoutARefresh) {
  storeSession("1");
  // The store holds a1 and the caller was refused with a0, so the difference alone answers the
  // question.
  EXPECT_EQ(manager->refresh("a0"), RefreshOutcome::refreshed);
  EXPECT_EQ(transport->requestCount(), 0u);
}

TEST_F(SessionManagerTest, RefusedRefreshDeletesTheSessionAndSetsTheNotice) {
  storeSession("0");
  routes["/v1/auth/refresh"] = [](const RelayRequest& r) {
    EXPECT_EQ(body(r), nlohmann::json({{"refreshToken", "r0"}}));
    // The refresh token in the body is the whole proof; the access token is not sent along.
    EXPECT_EQ(header(r, "Authorization"), "");
    return answer(401);
  };
  EXPECT_EQ(manager->refresh(), RefreshOutcome::signedOut);
  EXPECT_FALSE(secrets->item(keychain_items::session, kUser));
  EXPECT_EQ(notices, std::vector<bool>{true});
}

TEST_F(SessionManagerTest, RefusedRefreshAfterTheTokensChangedKeepsTheSession) {
  storeSession("0");
  routes["/v1/auth/refresh"] = [&](const RelayRequest&) {
    storeSession("9");  // another refresh or sign-in finished meanwhile
    return answer(401);
  };
  // The 401 was about r0, but r9 is stored when the manager looks again, so nothing is deleted and
  // the caller may retry.
  EXPECT_EQ(manager->refresh(), RefreshOutcome::refreshed);
  EXPECT_EQ(storedSession()->refreshToken, "r9");
  EXPECT_TRUE(notices.empty());
}

TEST_F(SessionManagerTest, RefusedRefreshWhileTheItemCannotBeReadDeletesNothing) {
  storeSession("0");
  routes["/v1/auth/refresh"] = [&](const RelayRequest&) {
    // Reads begin to fail only here, after the manager has read r0. Failing earlier would end the
    // refresh before the relay was called.
    secrets->failWith(FakeSecretStore::Op::read, secret_status::interactionNotAllowed);
    return answer(401);
  };
  EXPECT_EQ(manager->refresh(), RefreshOutcome::noSession);
  EXPECT_EQ(secrets->callCount(FakeSecretStore::Op::remove), 0u);
  EXPECT_TRUE(secrets->item(keychain_items::session, kUser));
  EXPECT_TRUE(notices.empty());
}

TEST_F(SessionManagerTest, SignOutDuringARefreshWins) {
  storeSession("0");
  routes["/v1/auth/logout"] = [](const RelayRequest&) { return answer(204); };
  routes["/v1/auth/refresh"] = [&](const RelayRequest&) {
    EXPECT_TRUE(manager->signOut());  // the actor's mutex is free while the relay works
    return tokensAnswer("1");
  };
  // The new tokens are thrown away because the item is gone when the refresh comes to save them.
  EXPECT_EQ(manager->refresh(), RefreshOutcome::noSession);
  EXPECT_FALSE(secrets->item(keychain_items::session, kUser));
  EXPECT_EQ(count("/v1/auth/logout"), 1u);
  // The single false comes from signOut; the refresh adds no notice of its own.
  EXPECT_EQ(notices, std::vector<bool>{false});
}

TEST_F(SessionManagerTest, ARefreshWhileTheItemCannotBeReadKeepsTheNamesReadBefore) {
  storeSession("0", "Ann", "ann@example.com");
  routes["/v1/auth/refresh"] = [&](const RelayRequest&) {
    // From here the manager can neither compare tokens nor read names, yet it saves the new tokens
    // with the names it read before the call.
    secrets->failWith(FakeSecretStore::Op::read, secret_status::interactionNotAllowed);
    return tokensAnswer("1");
  };
  EXPECT_EQ(manager->refresh(), RefreshOutcome::refreshed);
  EXPECT_EQ(storedSession(), (Session{"r1", "a1", "d1", "Ann", "ann@example.com"}));
}

TEST_F(SessionManagerTest, RefreshOutcomesMapToTheCallersError) {
  struct Case {
    Route refresh;
    std::optional<std::int32_t> failWrites;
    RefreshOutcome outcome;
    RelayError error;
  };
  const std::vector<Case> cases = {
      {[](const RelayRequest&) { return answer(503); }, std::nullopt, RefreshOutcome::failedTransiently,
       RelayError::unavailable()},
      {[](const RelayRequest&) { return tokensAnswer("1"); }, secret_status::interactionNotAllowed,
       RefreshOutcome::storeFailed, RelayError::unavailable()},
      {[](const RelayRequest&) { return answer(401); }, std::nullopt, RefreshOutcome::signedOut,
       RelayError::unauthorized()},
  };
  for (const Case& c : cases) {
    secrets->clearFailures();
    storeSession("0");
    // No token issued here equals "never", so a0 is refused and fetchMe is forced into a refresh.
    meAccepts("never");
    routes["/v1/auth/refresh"] = c.refresh;
    if (c.failWrites) secrets->failWith(FakeSecretStore::Op::write, *c.failWrites);
    EXPECT_EQ(manager->fetchMe().error(), c.error);
    secrets->clearFailures();
    // The first half may have deleted the session, as the refused case does, so it is put back
    // before the bare outcome is checked.
    storeSession("0");
    if (c.failWrites) secrets->failWith(FakeSecretStore::Op::write, *c.failWrites);
    EXPECT_EQ(manager->refresh(), c.outcome);
  }
}

TEST_F(SessionManagerTest, ARetryRefusedAgainFailsWithoutASecondRefresh) {
  storeSession("0");
  meAccepts("never");
  routes["/v1/auth/refresh"] = [](const RelayRequest&) { return tokensAnswer("1"); };
  EXPECT_EQ(manager->fetchMe().error(), RelayError::unauthorized());
  EXPECT_EQ(count("/v1/auth/refresh"), 1u);
  // One run with a0 and one with a1; the second refusal goes to the caller as it is.
  EXPECT_EQ(count("/v1/me"), 2u);
}

TEST_F(SessionManagerTest, FramingOperationsPassOtherFailuresThrough) {
  storeSession("0");
  int runs = 0;
  // Wrapping the lambda in Operation selects the virtual overload instead of the template.
  RelaySendResult r = manager->withAccessToken(FramingSession::Operation([&](const std::string& token) {
    ++runs;
    EXPECT_EQ(token, "a0");
    return RelaySendResult(std::unexpected(RelayTransportError{URLLoadingError{urlError::timedOut}}));
  }));
  // A timeout is not a refusal, so there is neither a refresh nor a second run.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(r.error(), RelayTransportError{URLLoadingError{urlError::timedOut}});
}

TEST_F(SessionManagerTest, NoUsableSessionRunsNothing) {
  int runs = 0;
  auto op = FramingSession::Operation([&](const std::string&) {
    ++runs;
    return answer(200);
  });
  EXPECT_EQ(manager->withAccessToken(op).error(), RelayTransportError{RelayError::unauthorized()});
  storeSession("0");
  secrets->failWith(FakeSecretStore::Op::read, secret_status::notAvailable);
  // A session that cannot be read gives the same error as a missing one; isStoreUnreadable is what
  // tells them apart.
  EXPECT_EQ(manager->withAccessToken(op).error(), RelayTransportError{RelayError::unauthorized()});
  EXPECT_TRUE(manager->isStoreUnreadable());
  EXPECT_EQ(runs, 0);
}

TEST_F(SessionManagerTest, LaunchRefreshRunsOnce) {
  storeSession("0");
  routes["/v1/auth/refresh"] = [](const RelayRequest&) { return tokensAnswer("1"); };
  manager->refreshAtLaunchIfNeeded();
  manager->refreshAtLaunchIfNeeded();
  // Two plain refresh calls in a row would send two requests, since neither passes a token to
  // compare. The count of 1 comes from the launch flag.
  EXPECT_EQ(count("/v1/auth/refresh"), 1u);
}

TEST_F(SessionManagerTest, FetchMeWritesOnlyWhatChanged) {
  storeSession("0", "Ann", "ann@example.com");
  meAccepts("a0", R"({"email":"ann@example.com","displayName":"Ann"})");
  ASSERT_TRUE(manager->fetchMe());
  // Name and email equal the stored ones, so the keyring is not written.
  EXPECT_EQ(secrets->callCount(FakeSecretStore::Op::write), 0u);

  // The answer no longer has a displayName, and the stored "Ann" is cleared rather than kept.
  meAccepts("a0", R"({"email":"ann@example.com"})");
  EXPECT_EQ(manager->fetchMe().value(), (RelayMe{"ann@example.com", std::nullopt}));
  EXPECT_EQ(storedSession(), (Session{"r0", "a0", "d0", std::nullopt, "ann@example.com"}));
}

TEST_F(SessionManagerTest, UpdateDisplayNameThenFetches) {
  storeSession("0", "Ann", "ann@example.com");
  routes["/v1/me"] = [](const RelayRequest& r) {
    // The same path serves both calls. The 204 has no body, so the new name can reach the store
    // only through the fetch that follows.
    if (r.method == "PATCH") {
      EXPECT_EQ(body(r), nlohmann::json({{"displayName", "Anna"}}));
      return answer(204);
    }
    return answer(200, R"({"email":"ann@example.com","displayName":"Anna"})");
  };
  EXPECT_EQ(manager->updateDisplayName("Anna").value(), (RelayMe{"ann@example.com", "Anna"}));
  EXPECT_EQ(storedSession()->displayName, "Anna");
}

TEST_F(SessionManagerTest, SignOutWithoutASession) {
  storePending(freshPending());
  EXPECT_TRUE(manager->signOut());
  EXPECT_EQ(notices, std::vector<bool>{false});
  EXPECT_FALSE(storedPending());
  // Without a session there is no refresh token to send, so no logout call is made, yet the notice
  // and the pending item are still cleared.
  EXPECT_EQ(transport->requestCount(), 0u);
}

TEST_F(SessionManagerTest, SignOutThatCannotDeleteLeavesEverythingAlone) {
  storeSession("0");
  storePending(freshPending());
  // The read still works, so the manager has r0 in hand; the count of 0 shows that logout waits
  // for the local delete.
  secrets->failWith(FakeSecretStore::Op::remove, secret_status::interactionNotAllowed);
  EXPECT_FALSE(manager->signOut());
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(transport->requestCount(), 0u);
}

TEST_F(SessionManagerTest, SignOutIgnoresAFailedLogout) {
  storeSession("0");
  routes["/v1/auth/logout"] = [](const RelayRequest&) { return answer(500); };
  EXPECT_TRUE(manager->signOut());
  EXPECT_FALSE(storedSession());
  // The item is already gone by now, so r0 here proves that the token was read before the delete.
  EXPECT_EQ(body(transport->lastRequest()), nlohmann::json({{"refreshToken", "r0"}}));
}

TEST_F(SessionManagerTest, WithoutARelayClient) {
  auto bare = make(false);
  storeSession("0");
  EXPECT_EQ(bare->fetchMe().error(), RelayError::notConfigured());
  EXPECT_EQ(bare->updateDisplayName("x").error(), RelayError::notConfigured());
  EXPECT_EQ(bare->refresh(), RefreshOutcome::noSession);
  EXPECT_EQ(bare->requestEmailLink("a@b.c").error(), SignInFailure(RelayError::notConfigured()));
  EXPECT_EQ(bare->completeEmailLink("t").error(), SignInFailure(RelayError::notConfigured()));
  EXPECT_EQ(bare->adopt({"r", "a", "d"}).error(), SignInFailure(RelayError::notConfigured()));
  EXPECT_EQ(bare->startURL(SignInMethod::google), std::nullopt);
  EXPECT_TRUE(bare->providers().empty());
  secrets->remove(keychain_items::session, kUser);
  // handleReturn reports the absent client only when a record is pending and the code is well
  // formed; otherwise it would answer ignored.
  storePending(freshPending());
  EXPECT_EQ(bare->handleReturn(kCode),
            SignInReturnResult::failed("Sign-in isn't available in this build yet."));
  EXPECT_TRUE(bare->signOut());
  EXPECT_EQ(transport->requestCount(), 0u);
}

// ---- Sign-in flows ----

TEST_F(SessionManagerTest, EmailLinkSignInEndToEnd) {
  std::string challenge;
  routes["/v1/auth/email"] = [&](const RelayRequest& r) {
    // Kept so that the exchange route can check the verifier against what the first request sent.
    challenge = body(r)["code_challenge"];
    EXPECT_EQ(body(r)["email"], "ann@example.com");
    EXPECT_EQ(body(r)["code_challenge_method"], "S256");
    return answer(202);
  };
  routes["/v1/auth/email/callback"] = [](const RelayRequest& r) {
    EXPECT_EQ(body(r), nlohmann::json({{"token", "LINK"}}));
    // The code comes back in the redirect's Location header, and completeEmailLink passes it on to
    // the exchange.
    return answer(302, "", {{"Location", "tarvoai://auth?code=" + kCode}});
  };
  routes["/v1/auth/exchange"] = [&](const RelayRequest& r) {
    EXPECT_EQ(body(r)["code"], kCode);
    // Deriving the challenge again from the verifier ties the exchange to the link request that
    // began it.
    EXPECT_EQ(PKCE::challenge(body(r)["code_verifier"].get<std::string>()), challenge);
    return tokensAnswer("1");
  };
  meAccepts("a1", R"({"email":"ann@example.com","displayName":"Ann Lee"})");

  ASSERT_TRUE(manager->requestEmailLink("ann@example.com"));
  ASSERT_TRUE(storedPending());
  EXPECT_EQ(manager->completeEmailLink("LINK").value(), (RelayMe{"ann@example.com", "Ann Lee"}));
  // The exchange supplies the tokens; the name and email come from the account fetch that adopt
  // makes after saving.
  EXPECT_EQ(storedSession(), (Session{"r1", "a1", "d1", "Ann Lee", "ann@example.com"}));
  EXPECT_FALSE(storedPending());
  EXPECT_EQ(notices, std::vector<bool>{false});
}

TEST_F(SessionManagerTest, ASecondLinkRequestKeepsTheChallengeAndRestartsTheLife) {
  std::vector<std::string> challenges;
  routes["/v1/auth/email"] = [&](const RelayRequest& r) {
    challenges.push_back(body(r)["code_challenge"]);
    return answer(202);
  };
  ASSERT_TRUE(manager->requestEmailLink("a@b.c"));
  PendingSignIn counted = *storedPending();
  // Two failures are on the record so that the expected 0 below shows a reset and not just an
  // untouched count.
  counted.failures = 2;
  storePending(counted);
  // 600 s is inside the 1200 s limit tested further down, so the record is reused and not
  // replaced.
  clock.advance(Seconds(600));
  ASSERT_TRUE(manager->requestEmailLink("a@b.c"));
  ASSERT_EQ(challenges.size(), 2u);
  EXPECT_EQ(challenges[0], challenges[1]);
  // The start time is that of the second request, which gives the sign-in its full life again.
  EXPECT_EQ(storedPending(), (PendingSignIn{counted.verifier, nowSeconds(), 0}));
}

TEST_F(SessionManagerTest, ALinkRequestWithAnUnreadablePendingItemSendsNothing) {
  secrets->failWith(FakeSecretStore::Op::read, secret_status::interactionNotAllowed);
  // A verifier may be stored that cannot be seen now, so the request stops instead of overwriting
  // it.
  EXPECT_EQ(manager->requestEmailLink("a@b.c").error(), SignInFailure(SessionError::keychainUnreadable()));
  EXPECT_EQ(transport->requestCount(), 0u);
}

TEST_F(SessionManagerTest, AFailedLinkRequestRemovesOnlyThePendingItemItCreated) {
  routes["/v1/auth/email"] = [](const RelayRequest&) { return answer(429, "", {{"Retry-After", "60"}}); };
  // The seconds in Retry-After reach the caller in the error.
  EXPECT_EQ(manager->requestEmailLink("a@b.c").error(), SignInFailure(RelayError::rateLimited(60)));
  EXPECT_FALSE(storedPending());

  PendingSignIn existing = freshPending(1);
  // This time the request finds a record and only reuses it, so its failure must leave the record
  // in place.
  storePending(existing);
  EXPECT_FALSE(manager->requestEmailLink("a@b.c"));
  ASSERT_TRUE(storedPending());
  // Only the verifier is compared, because saving the reused record has already set its count from
  // 1 to 0.
  EXPECT_EQ(storedPending()->verifier, existing.verifier);
}

TEST_F(SessionManagerTest, ALinkRequestWhileSignedInStillReachesTheRelay) {
  storeSession("0", "Ann");
  routes["/v1/auth/email"] = [](const RelayRequest&) { return answer(202); };
  EXPECT_TRUE(manager->requestEmailLink("a@b.c"));
  // Taken after the link request, so the comparison below shows that completion is refused before
  // anything is sent.
  std::size_t sent = transport->requestCount();
  EXPECT_EQ(manager->completeEmailLink("LINK").error(), SignInFailure(SessionError::alreadySignedIn("Ann")));
  EXPECT_EQ(transport->requestCount(), sent);
}

TEST_F(SessionManagerTest, PendingLifetimeAndBounds) {
  struct Case {
    double ageSeconds;
    std::int64_t failures;
    bool validVerifier;
    bool usable;
  };
  // An age of exactly 1200 s still counts and 1201 s does not; -1 is a start time in the future.
  // Counts 0 to 2 are within bounds, while 3 has reached the limit.
  const std::vector<Case> cases = {
      {0, 0, true, true},  {1200, 0, true, true}, {1201, 0, true, false}, {-1, 0, true, false},
      {10, 2, true, true}, {10, 3, true, false},  {10, -1, true, false},  {10, 0, false, false},
  };
  for (const Case& c : cases) {
    PendingSignIn p{c.validVerifier ? PKCE::makeVerifier() : "short", nowSeconds() - c.ageSeconds,
                    c.failures};
    storePending(p);
    PendingLoad loaded = manager->loadPending();
    EXPECT_EQ(loaded.isPending(), c.usable) << c.ageSeconds << " " << c.failures;
    EXPECT_EQ(storedPending().has_value(), c.usable) << "stale items are deleted";
  }
}

TEST_F(SessionManagerTest, ReturnedCodesOfTheWrongShapeAreIgnored) {
  storePending(freshPending());
  // In turn 42 and 44 characters, then three codes of the right length, each with one character
  // outside the base64url alphabet, then an empty code. A record is pending, so the shape alone
  // decides.
  for (std::string code : {kCode.substr(1), kCode + "A", kCode.substr(1) + "=", kCode.substr(1) + "+",
                           kCode.substr(1) + ".", std::string()}) {
    EXPECT_EQ(manager->handleReturn(code), SignInReturnResult::ignored()) << code;
  }
  EXPECT_EQ(transport->requestCount(), 0u);
}

TEST_F(SessionManagerTest, ReturnsWithoutAUsablePendingItem) {
  EXPECT_EQ(manager->handleReturn(kCode), SignInReturnResult::ignored());
  storePending(freshPending());
  // With an unreadable item a sign-in may well be waiting, so the user gets a message instead of
  // the silence above.
  secrets->failWith(FakeSecretStore::Op::read, secret_status::interactionNotAllowed);
  EXPECT_EQ(manager->handleReturn(kCode),
            SignInReturnResult::failed("Couldn't check the keyring. Try again."));
  EXPECT_EQ(transport->requestCount(), 0u);
}

TEST_F(SessionManagerTest, TheThirdRefusedExchangeEndsThePendingSignIn) {
  routes["/v1/auth/exchange"] = [](const RelayRequest&) { return answer(401); };
  storePending(freshPending());
  const std::string expired = "That link has expired or was already used. Request a new one.";
  EXPECT_EQ(manager->handleReturn(kCode), SignInReturnResult::failed(expired));
  // The stored count goes 0, 1, 2, and the third refusal removes the record instead of saving 3.
  EXPECT_EQ(storedPending()->failures, 1);
  EXPECT_EQ(manager->handleReturn(kCode), SignInReturnResult::failed(expired));
  EXPECT_EQ(storedPending()->failures, 2);
  EXPECT_EQ(manager->handleReturn(kCode), SignInReturnResult::failed(expired));
  EXPECT_FALSE(storedPending());
  EXPECT_EQ(count("/v1/auth/exchange"), 3u);

  // With the record gone, a pasted link gets an error and a returned code is ignored; neither
  // reaches the exchange route, whose count stays at 3.
  EXPECT_EQ(manager->completeEmailLink("LINK").error(), SignInFailure(RelayError::unauthorized()));
  EXPECT_EQ(manager->handleReturn(kCode), SignInReturnResult::ignored());
  EXPECT_EQ(count("/v1/auth/exchange"), 3u);
}

TEST_F(SessionManagerTest, OtherExchangeFailuresAreNotCounted) {
  routes["/v1/auth/exchange"] = [](const RelayRequest&) { return answer(503); };
  storePending(freshPending());
  EXPECT_EQ(manager->handleReturn(kCode),
            SignInReturnResult::failed("Tarvo isn't available right now. Try again shortly."));
  // A 503 does not judge the code, so the record keeps its three tries.
  EXPECT_EQ(storedPending()->failures, 0);
}

TEST_F(SessionManagerTest, ASessionStoredDuringTheCallbackEndsTheExchange) {
  storePending(freshPending());
  routes["/v1/auth/email/callback"] = [&](const RelayRequest&) {
    // The session appears after completeEmailLink has made its own check, so it is the second
    // check, inside exchange, that finds it.
    storeSession("5", std::nullopt, "other@example.com");
    return answer(302, "", {{"Location", "tarvoai://auth?code=" + kCode}});
  };
  EXPECT_EQ(manager->completeEmailLink("LINK").error(),
            SignInFailure(SessionError::alreadySignedIn("other@example.com")));
  EXPECT_FALSE(storedPending());
  // The code was obtained but not spent, because that check comes before the relay call.
  EXPECT_EQ(count("/v1/auth/exchange"), 0u);
}

TEST_F(SessionManagerTest, AnExchangeInFlightBlocksASecondOne) {
  storePending(freshPending());
  std::optional<SessionManager::SignInResult<RelayMe>> pasted;
  SignInReturnResult returned = SignInReturnResult::failed("unset");
  routes["/v1/auth/email/callback"] = [&](const RelayRequest&) {
    // The outer call holds the in-flight flag but not the mutex here, so the nested calls get as
    // far as the flag and are turned away by it. A pasted link gets an error, a returned code is
    // ignored.
    pasted = manager->completeEmailLink("LINK2");
    returned = manager->handleReturn(kCode);
    return answer(500);
  };
  EXPECT_EQ(manager->completeEmailLink("LINK").error(), SignInFailure(RelayError::unavailable()));
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->error(), SignInFailure(RelayError::malformed()));
  EXPECT_EQ(returned, SignInReturnResult::ignored());
  // The flag is cleared on the way out.
  routes["/v1/auth/email/callback"] = [](const RelayRequest&) { return answer(500); };
  // Had the flag stayed set, this would be malformed instead of unavailable.
  EXPECT_EQ(manager->completeEmailLink("LINK").error(), SignInFailure(RelayError::unavailable()));
}

TEST_F(SessionManagerTest, AlreadySignedInNamesTheStoredAccount) {
  struct Case {
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> expected;
  };
  // The name is trimmed and wins when something is left of it. A blank or missing name falls back
  // to the email, spaces included, and with neither the error names nobody.
  const std::vector<Case> cases = {
      {"  Ann Lee \n", "ann@example.com", "Ann Lee"},
      {" \t\n", " ann@example.com ", " ann@example.com "},
      {std::nullopt, "ann@example.com", "ann@example.com"},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    storeSession("0", c.name, c.email);
    EXPECT_EQ(manager->requireSignedOut().error(), SignInFailure(SessionError::alreadySignedIn(c.expected)));
  }
  secrets->failWith(FakeSecretStore::Op::read, secret_status::interactionNotAllowed);
  // An unreadable session item is reported as keychainWriteFailed, whereas an unreadable pending
  // item gives keychainUnreadable.
  EXPECT_EQ(manager->requireSignedOut().error(), SignInFailure(SessionError::keychainWriteFailed()));
}

TEST_F(SessionManagerTest, ReturnWhileSignedInDeletesThePendingItem) {
  storeSession("0", "Ann");
  storePending(freshPending());
  // handleReturn itself does not look at the session. The refusal comes from exchange, which
  // deletes the pending record before returning.
  EXPECT_EQ(manager->handleReturn(kCode),
            SignInReturnResult::alreadySignedIn("You're already signed in as Ann. Sign out first."));
  EXPECT_FALSE(storedPending());
  EXPECT_EQ(transport->requestCount(), 0u);
}

TEST_F(SessionManagerTest, AdoptWithAnUnreadableItemStoresNothing) {
  secrets->failWith(FakeSecretStore::Op::read, secret_status::interactionNotAllowed);
  // The tokens are valid but are not saved, since an existing session could be hidden behind the
  // failed read.
  EXPECT_EQ(manager->adopt({"r1", "a1", "d1"}).error(), SignInFailure(SessionError::keychainWriteFailed()));
  EXPECT_EQ(secrets->callCount(FakeSecretStore::Op::write), 0u);
  EXPECT_TRUE(notices.empty());
}

TEST_F(SessionManagerTest, AdoptKeepsTheSessionWhenTheAccountFetchFails) {
  storePending(freshPending());
  routes["/v1/me"] = [](const RelayRequest&) { return answer(500); };
  EXPECT_EQ(manager->adopt({"r1", "a1", "d1"}).error(), SignInFailure(RelayError::unavailable()));
  // The save comes before the account fetch, so the tokens survive its failure and the names are
  // simply missing.
  EXPECT_EQ(storedSession(), (Session{"r1", "a1", "d1", std::nullopt, std::nullopt}));
  EXPECT_FALSE(storedPending());
  EXPECT_EQ(notices, std::vector<bool>{false});
}

TEST_F(SessionManagerTest, StartPagesAndProviders) {
  // None although a client is present, because email has no start page.
  EXPECT_EQ(manager->startURL(SignInMethod::email), std::nullopt);
  EXPECT_EQ(manager->startURL(SignInMethod::google)->string(),
            "https://relay.example.com/v1/auth/google/start");
  EXPECT_EQ(manager->startURL(SignInMethod::apple)->string(),
            "https://relay.example.com/v1/auth/apple/start");
  routes["/v1/auth/providers"] = [](const RelayRequest&) { return answer(200, R"({"methods":["google"]})"); };
  EXPECT_EQ(manager->providers(), std::vector<SignInMethod>{SignInMethod::google});
}

TEST_F(SessionManagerTest, ClearPendingSignIn) {
  storePending(freshPending());
  EXPECT_TRUE(manager->clearPendingSignIn());
  EXPECT_FALSE(storedPending());
  // The item is already gone, and deleting a missing item counts as success.
  EXPECT_TRUE(manager->clearPendingSignIn());
}

}  // namespace
}  // namespace tarvo
