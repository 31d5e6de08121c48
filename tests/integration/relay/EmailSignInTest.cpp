// E-mail link sign-in end to end: the session actor against the local relay over real TLS, with
// the session and pending items in the real Secret Service of the headless desktop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "LocalRelayProcess.h"
#include "account/SessionManager.h"
#include "platform/secrets/linux/LibsecretStore.h"

namespace tarvo {
namespace {

// The process id keeps parallel test processes apart, and the counter separates calls within one
// process. With pid 4242, the first fixture gets com.tarvoai.test.session.4242.1 and
// com.tarvoai.test.pending.4242.2, and the next fixture in that process continues with 3 and 4.
std::string uniqueService(const std::string& name) {
  static int counter = 0;
  return "com.tarvoai.test." + name + "." + std::to_string(getpid()) + "." + std::to_string(++counter);
}

class EmailSignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    relay = std::make_unique<testing::LocalRelayProcess>();
    ASSERT_TRUE(relay->ready()) << relay->error();
    relay->control("DELETE", "control/rules");
    auto base = relayBaseURL();
    ASSERT_TRUE(base);

    SessionManager::Dependencies d;
    // Both stores share the fixture's secrets object and service names, so the helpers below read
    // the very items the manager writes.
    d.store = std::make_shared<KeychainSessionStore>(KeychainStore(sessionService, "user", secrets));
    d.pending = std::make_shared<KeychainPendingSignInStore>(KeychainStore(pendingService, "user", secrets));
    d.client.emplace(*base, std::make_shared<URLSessionRelayTransport>(true));
    // Records every notice flag in call order, so tests can compare the whole sequence and not
    // just the last value.
    d.setSignedOutNoticePending = [this](bool v) { notices.push_back(v); };
    manager = std::make_shared<SessionManager>(std::move(d));
  }

  // GoogleTest runs this even when an assertion in SetUp fails. It relies only on members
  // initialised at their declaration, so items in the real Secret Service are removed in that case
  // too.
  void TearDown() override {
    secrets->remove(sessionService, "user");
    secrets->remove(pendingService, "user");
  }

  // Any read status other than success becomes nullopt, so an empty result alone doesn't prove
  // that the item was deleted.
  std::optional<Session> storedSession() {
    SecretReadResult r = secrets->read(sessionService, "user");
    if (r.status != secret_status::success) return std::nullopt;
    return Session::fromJSON(r.value);
  }
  bool pendingStored() { return secrets->presence(pendingService, "user") == secret_status::success; }

  // Takes the whole path from request to signed-in account, checking that the pending item exists
  // in between. A failed ASSERT here leaves only this helper, not the test that called it.
  void signInByPastedLink() {
    ASSERT_TRUE(manager->requestEmailLink("ann@example.com"));
    EXPECT_TRUE(pendingStored());
    auto token = relay->lastLinkToken();
    ASSERT_TRUE(token);
    auto me = manager->completeEmailLink(*token);
    ASSERT_TRUE(me) << signInErrorMessage(me.error());
    EXPECT_EQ(me->email, "ann@example.com");
  }

  std::shared_ptr<SecretStore> secrets = std::make_shared<LibsecretStore>();
  std::string sessionService = uniqueService("session");
  std::string pendingService = uniqueService("pending");
  std::unique_ptr<testing::LocalRelayProcess> relay;
  std::shared_ptr<SessionManager> manager;
  std::vector<bool> notices;
};

TEST_F(EmailSignInTest, PastedLinkSignsInAndStoresTheSession) {
  signInByPastedLink();
  auto session = storedSession();
  ASSERT_TRUE(session);
  EXPECT_FALSE(session->refreshToken.empty());
  EXPECT_FALSE(session->accessToken.empty());
  EXPECT_EQ(session->email, "ann@example.com");
  // Completing the sign-in uses up the pending item and clears the signed-out notice exactly once.
  EXPECT_FALSE(pendingStored());
  EXPECT_EQ(notices, std::vector<bool>{false});

  // A second sign-in is refused before any relay call.
  EXPECT_EQ(manager->requireSignedOut().error(),
            SignInFailure(SessionError::alreadySignedIn("ann@example.com")));
}

TEST_F(EmailSignInTest, CodeReturnedThroughTheURLSchemeCompletesTheSignIn) {
  ASSERT_TRUE(manager->requestEmailLink("bob@example.com"));
  auto token = relay->lastLinkToken();
  ASSERT_TRUE(token);
  // Following the e-mailed link ends on the application's scheme with one code.
  auto page = CurlRelayTransport().send(relay->request("GET", "v1/auth/email/verify?token=" + *token));
  ASSERT_TRUE(page);
  // The redirect itself is examined, not followed, because its target is the application's own
  // scheme and not a page to fetch.
  ASSERT_EQ(page->response.statusCode, 302);
  auto location = page->response.value("Location");
  ASSERT_TRUE(location);
  auto parsed = SignInCallback::parse(*location, appURLScheme());
  ASSERT_TRUE(parsed);
  // The return address can parse into other kinds, so the kind is settled before the code is used.
  ASSERT_EQ(parsed->kind, SignInReturn::Kind::code);

  SignInReturnResult result = manager->handleReturn(parsed->code);
  ASSERT_EQ(result.kind, SignInReturnResult::Kind::signedIn) << result.sentence;
  EXPECT_EQ(result.me.email, "bob@example.com");
  EXPECT_TRUE(storedSession());
  // The code is spent: a replay finds no pending sign-in.
  EXPECT_EQ(manager->handleReturn(parsed->code), SignInReturnResult::ignored());
}

TEST_F(EmailSignInTest, RefreshRotatesTheTokens) {
  signInByPastedLink();
  // Copied before refresh(), which replaces the stored tokens that the comparisons below need.
  Session before = *storedSession();
  EXPECT_EQ(manager->refresh(), RefreshOutcome::refreshed);
  Session after = *storedSession();
  EXPECT_NE(after.refreshToken, before.refreshToken);
  EXPECT_NE(after.accessToken, before.accessToken);
  EXPECT_EQ(after.email, before.email);
  // Shows that the session still works against the relay after the rotation, not merely that the
  // strings differ.
  EXPECT_TRUE(manager->fetchMe());
}

TEST_F(EmailSignInTest, RefusedRefreshSignsOut) {
  signInByPastedLink();
  // The rule applies to one refresh request, and 200 confirms that the relay accepted it before
  // refresh() is called.
  ASSERT_EQ(relay->addRule({{"path", "v1/auth/refresh"}, {"action", "unauthorized"}, {"times", 1}}), 200);
  EXPECT_EQ(manager->refresh(), RefreshOutcome::signedOut);
  EXPECT_FALSE(storedSession());
  // Pins the empty result above to a deleted item, since storedSession() also returns nothing on
  // other read failures.
  EXPECT_EQ(secrets->presence(sessionService, "user"), secret_status::itemNotFound);
  // The false comes from the sign-in, the true from the refused refresh that forced the sign-out.
  EXPECT_EQ(notices, (std::vector<bool>{false, true}));
}

TEST_F(EmailSignInTest, SignOutRevokesTheRefreshToken) {
  signInByPastedLink();
  // signOut() removes the stored session, so the refresh token has to be copied first to be tried
  // afterwards.
  Session stored = *storedSession();
  EXPECT_TRUE(manager->signOut());
  EXPECT_FALSE(storedSession());
  // The relay no longer honours the revoked refresh token.
  RelayClient client(*relayBaseURL(), std::make_shared<URLSessionRelayTransport>(true));
  // This client is separate from the manager, so the refusal comes from the relay and not from the
  // manager's signed-out state.
  EXPECT_EQ(client.refresh(stored.refreshToken).error(), RelayError::unauthorized());
}

}  // namespace
}  // namespace tarvo
