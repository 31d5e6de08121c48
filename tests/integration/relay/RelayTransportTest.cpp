// The libcurl transport over real TLS against the local relay stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "LocalRelayProcess.h"
#include "relay/RelayTransport.h"
#include "support/Base64.h"
#include "support/Crypto.h"

namespace tarvo {
namespace {

using nlohmann::json;

// One relay serves the whole suite (a TLS handshake is slow under the sanitizers); every test
// starts with no switches, zeroed counters and the relay's own Info dictionary.
class RelayTransportIntegrationTest : public ::testing::Test {
 protected:
  // The derived contract suite inherits this pair of functions. Teardown resets the pointer, so
  // that suite starts a relay of its own.
  static void SetUpTestSuite() {
    if (!relay_) relay_ = new testing::LocalRelayProcess();
  }
  static void TearDownTestSuite() {
    delete relay_;
    relay_ = nullptr;
  }
  // Undoes what earlier tests may have left: an http base URL, an unset CA variable and rules that
  // were not used up. The counters are reset last, so that tests can expect exact numbers from
  // here on.
  void SetUp() override {
    ASSERT_TRUE(relay_->ready()) << relay_->error();
    relay_->writeInfo(relay_->baseURL());
    setenv("TARVO_RELAY_CA_FILE", relay_->caPath().c_str(), 1);
    relay_->control("DELETE", "control/rules");
    relay_->resetStats();
  }

  // Uses a new transport for each call. Connections are still reused, because the cache is shared
  // between transports, as the connection tests below check.
  RelaySendResult send(const RelayRequest& r) { return CurlRelayTransport().send(r); }
  // The -1 default keeps an answer without the count from passing for zero requests.
  long relayRequests() { return relay_->stats().value("requests", -1L); }

  static inline testing::LocalRelayProcess* relay_ = nullptr;
};

TEST_F(RelayTransportIntegrationTest, HeadHealthzOverVerifiedTls) {
  auto answer = send(relay_->request("HEAD", "healthz"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->response.statusCode, 200);
  // A HEAD answer carries headers but no body.
  EXPECT_TRUE(answer->body.empty());
}

TEST_F(RelayTransportIntegrationTest, RedirectIsReturnedNotFollowed) {
  ASSERT_EQ(relay_->addRule({{"path", "v1/auth/email/callback"},
                             {"action", "redirect"},
                             {"location", relay_->baseURL() + "v1/auth/providers"},
                             {"times", 1}}),
            200);
  auto answer = send(relay_->request("POST", "v1/auth/email/callback", R"({"token":"t"})"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->response.statusCode, 302);
  // The header is looked up in lower case here and as "Location" in other tests, so the lookup has
  // to ignore case.
  EXPECT_EQ(answer->response.value("location"), relay_->baseURL() + "v1/auth/providers");
  EXPECT_EQ(relayRequests(), 1);  // the target was never fetched
}

TEST_F(RelayTransportIntegrationTest, OtherHostIsRefusedBeforeAnythingIsSent) {
  // "localhost" reaches the very same relay, so anything sent would be counted there.
  for (const char* url : {"https://localhost:%d/healthz", "http://127.0.0.1:%d/healthz"}) {
    char text[128];
    std::snprintf(text, sizeof text, url, relay_->port());
    RelayRequest r = relay_->request("GET", "healthz");
    r.url = Url::parse(text);
    auto answer = send(r);
    ASSERT_FALSE(answer) << text;
    EXPECT_EQ(answer.error(), RelayTransportError{RelayError::notConfigured()}) << text;
  }
  EXPECT_EQ(relayRequests(), 0);
  // Zero connections is the stronger check: the refusal comes before a socket is opened, not
  // merely before a request is written.
  EXPECT_EQ(relay_->stats().value("connections", -1L), 0);
}

TEST_F(RelayTransportIntegrationTest, HttpBaseURLRefusesEverySend) {
  relay_->writeInfo("http://127.0.0.1:" + std::to_string(relay_->port()) + "/");
  EXPECT_FALSE(relayBaseURL());
  // The request itself still has an https address, because baseURL() is built from the port and
  // not from Info.json. The refusal therefore comes from the configured base URL alone.
  auto answer = send(relay_->request("HEAD", "healthz"));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), RelayTransportError{RelayError::notConfigured()});
  EXPECT_EQ(relayRequests(), 0);
}

TEST_F(RelayTransportIntegrationTest, SlowAnswerTimesOutAsURLError) {
  ASSERT_EQ(relay_->addRule({{"path", "healthz"}, {"action", "slow"}, {"delayMs", 3000}, {"times", 1}}), 200);
  RelayRequest r = relay_->request("GET", "healthz");
  // The relay waits 3 seconds and the request allows half a second, so the timeout comes well
  // before the answer.
  r.timeout = Seconds(0.5);
  auto answer = send(r);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), RelayTransportError{URLLoadingError{urlError::timedOut}});
}

TEST_F(RelayTransportIntegrationTest, CancellationStopsATransferInFlight) {
  // The 3 second delay keeps the transfer open long enough for the other thread to cancel it.
  ASSERT_EQ(relay_->addRule({{"path", "healthz"}, {"action", "slow"}, {"delayMs", 3000}, {"times", 1}}), 200);
  std::stop_source stop;
  RelayRequest r = relay_->request("GET", "healthz");
  r.cancellation = stop.get_token();
  std::thread canceller([&] {
    // Cancel once the relay has the request, so the transfer is really in flight.
    for (int i = 0; i < 500 && relayRequests() < 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop.request_stop();
  });
  auto answer = send(r);
  // Joined before the assertions, because a failed ASSERT returns at once and destroying a thread
  // that is still joinable ends the process.
  canceller.join();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), RelayTransportError{URLLoadingError{urlError::cancelled}});
}

TEST_F(RelayTransportIntegrationTest, SequentialRequestsShareOneConnection) {
  // The counter covers the whole process, so the test compares the difference and not the total.
  long before = CurlRelayTransport::connectionsOpened();
  for (int i = 0; i < 6; ++i) {
    // Mixes methods and paths to show that neither forces a new connection: even rounds send HEAD
    // and odd ones GET, and rounds 0 and 3 ask for the providers instead of healthz.
    auto answer = send(relay_->request(i % 2 ? "GET" : "HEAD", i % 3 ? "healthz" : "v1/auth/providers"));
    ASSERT_TRUE(answer) << i;
    EXPECT_EQ(answer->response.statusCode, 200);
  }
  // At most one and possibly none, since a connection left open by an earlier request can be
  // reused.
  EXPECT_LE(CurlRelayTransport::connectionsOpened() - before, 1);
  EXPECT_EQ(relay_->stats().value("connections", -1L), 1);
  EXPECT_EQ(relayRequests(), 6);
}

TEST_F(RelayTransportIntegrationTest, ConcurrentSendsShareTheCacheSafely) {
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The threads just count successes in an atomic. The assertions run on the main thread after
    // the joins.
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        auto answer = CurlRelayTransport().send(relay_->request("GET", "healthz"));
        if (answer && answer->response.statusCode == 200) ++ok;
      }
    });
  }
  for (auto& th : threads) th.join();
  // Four threads with five requests each make 20.
  EXPECT_EQ(ok.load(), 20);
  // Each thread has one request open at a time, so four connections are enough. The default of 100
  // makes the check fail if the count is absent.
  EXPECT_LE(relay_->stats().value("connections", 100L), 4);
}

TEST_F(RelayTransportIntegrationTest, UntrustedCertificateIsRefused) {
  unsetenv("TARVO_RELAY_CA_FILE");
  RelayRequest r = relay_->request("GET", "healthz");
  // A host name this process has no connection to yet, so a fresh handshake is checked.
  r.url = Url::parse("https://localhost:" + std::to_string(relay_->port()) + "/healthz");
  // A default transport refuses "localhost" as not configured before any handshake. Passing false
  // lets the request get as far as the certificate check.
  auto answer = CurlRelayTransport(false).send(r);
  // Restored before the assertions, so the CA is trusted again even when one of them returns
  // early.
  setenv("TARVO_RELAY_CA_FILE", relay_->caPath().c_str(), 1);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), RelayTransportError{URLLoadingError{urlError::serverCertificateUntrusted}});
}

TEST_F(RelayTransportIntegrationTest, ClosedPortIsCannotConnect) {
  RelayRequest r = relay_->request("GET", "healthz");
  r.url = Url::parse("https://127.0.0.1:1/healthz");  // same host, another port: allowed, nobody listens
  auto answer = send(r);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), RelayTransportError{URLLoadingError{urlError::cannotConnectToHost}});
}

// What the relay client and framing rely on, end to end over the transport.
class LocalRelayContractTest : public RelayTransportIntegrationTest {
 protected:
  // Sends one request, checks its status and returns the parsed body. The checks are EXPECTs
  // because ASSERT cannot be used in a function that returns a value. An empty or malformed body
  // gives a discarded value and does not throw. A failed send returns null JSON and leaves
  // lastAnswer_ as it was.
  json sendJson(const std::string& method, const std::string& path, const json& body, int expectedStatus,
                const std::string& bearer = {}) {
    RelayRequest r = relay_->request(method, path, body.is_null() ? std::string() : body.dump());
    if (!bearer.empty()) r.setHeader("Authorization", "Bearer " + bearer);
    auto answer = send(r);
    EXPECT_TRUE(answer) << path;
    if (!answer) return json();
    EXPECT_EQ(answer->response.statusCode, expectedStatus) << path;
    lastAnswer_ = *answer;
    return json::parse(answer->bodyText(), nullptr, false);
  }

  // E-mail link sign-in with PKCE; gives the token answer.
  json signIn(const std::string& email) {
    // 32 random bytes become 43 base64url characters without padding, the shortest verifier that
    // PKCE allows.
    auto random = crypto::randomBytes(32);
    std::string verifier = base64::encodeUrl(*random);
    // The hash is taken over the verifier's text, not over the random bytes behind it, because the
    // relay receives the text and hashes that.
    auto digest = crypto::sha256(verifier);
    std::string challenge = base64::encodeUrl(Bytes(digest.begin(), digest.end()));
    sendJson("POST", "v1/auth/email",
             {{"email", email}, {"code_challenge", challenge}, {"code_challenge_method", "S256"}}, 202);
    auto token = relay_->lastLinkToken();
    EXPECT_TRUE(token);
    sendJson("POST", "v1/auth/email/callback", {{"token", token.value_or("")}}, 302);
    // Has to be read before the next sendJson call replaces lastAnswer_.
    auto location = Url::parse(lastAnswer_.response.value("Location").value_or(""));
    EXPECT_TRUE(location);
    EXPECT_EQ(location->scheme(), "tarvoai");
    EXPECT_EQ(location->host(), "auth");
    auto items = location->queryItems();
    // The redirect carries the code and nothing else; the tokens come from the exchange.
    EXPECT_EQ(items.size(), 1u);
    std::string code = location->queryValue("code").value_or("");
    EXPECT_EQ(code.size(), 43u);
    // The link works once.
    sendJson("POST", "v1/auth/email/callback", {{"token", token.value_or("")}}, 401);
    // A wrong verifier is refused without using up the code, as the next exchange with the same
    // code succeeds.
    sendJson("POST", "v1/auth/exchange", {{"code", code}, {"code_verifier", std::string(43, 'a')}}, 401);
    return sendJson("POST", "v1/auth/exchange", {{"code", code}, {"code_verifier", verifier}}, 200);
  }

  // The latest answer that sendJson received, kept so that tests can read its headers.
  RelayAnswer lastAnswer_;
};

TEST_F(LocalRelayContractTest, EmailSignInRefreshRotationAccountAndLogout) {
  json tokens = signIn("ann@example.com");
  for (const char* k : {"refreshToken", "accessToken", "deviceId"}) {
    ASSERT_TRUE(tokens.contains(k) && tokens[k].is_string() && !tokens[k].get<std::string>().empty()) << k;
  }
  std::string access = tokens["accessToken"];
  json me = sendJson("GET", "v1/me", nullptr, 200, access);
  EXPECT_EQ(me["email"], "ann@example.com");
  // The field is absent until a name is set, not present and empty.
  EXPECT_FALSE(me.contains("displayName"));
  sendJson("PATCH", "v1/me", {{"displayName", "Ann Lee"}}, 204, access);
  EXPECT_EQ(sendJson("GET", "v1/me", nullptr, 200, access)["displayName"], "Ann Lee");

  json rotated = sendJson("POST", "v1/auth/refresh", {{"refreshToken", tokens["refreshToken"]}}, 200);
  EXPECT_NE(rotated["refreshToken"], tokens["refreshToken"]);
  // Rotation replaces the tokens but keeps the device id, so it is still the same device's
  // session.
  EXPECT_EQ(rotated["deviceId"], tokens["deviceId"]);
  sendJson("POST", "v1/auth/refresh", {{"refreshToken", tokens["refreshToken"]}}, 401);  // works once
  sendJson("GET", "v1/me", nullptr, 401, access);  // old access token gone

  // Logs out with the rotated token, since the first one no longer works. The next call shows that
  // logout ends that token too.
  sendJson("POST", "v1/auth/logout", {{"refreshToken", rotated["refreshToken"]}}, 204);
  sendJson("POST", "v1/auth/refresh", {{"refreshToken", rotated["refreshToken"]}}, 401);
}

TEST_F(LocalRelayContractTest, FrameAnswersDeterministicallyAndFollowsSwitches) {
  std::string access = signIn("bo@example.com")["accessToken"];
  // The relay builds its answer from the prompt text: the application line, the title line and
  // what lies between the CAPTURE marks. "hello" gives "5 characters of text". The nested braces
  // make arrays of one object each, for the messages and for their content.
  json frame{
      {"model", "gpt-4.1-mini"},
      {"max_completion_tokens", 200},
      {"temperature", 0},
      {"messages",
       {{{"role", "user"},
         {"content",
          {{{"type", "text"},
            {"text",
             "x\n- Application: Firefox\n- Window title: Inbox\n<<<CAPTURE\nhello\nCAPTURE>>>\n"}}}}}}}};
  json answer = sendJson("POST", "v1/frame", frame, 200, access);
  EXPECT_EQ(answer["choices"][0]["message"]["content"], "Firefox, window \"Inbox\": 5 characters of text.");
  EXPECT_EQ(answer["choices"][0]["finish_reason"], "stop");

  relay_->addRule({{"path", "v1/frame"}, {"action", "cut"}, {"times", 1}});
  // The status stays 200; a cut answer shows just in finish_reason, "length" instead of "stop".
  EXPECT_EQ(sendJson("POST", "v1/frame", frame, 200, access)["choices"][0]["finish_reason"], "length");

  relay_->addRule({{"path", "v1/frame"}, {"action", "unauthorized"}, {"times", 1}});
  sendJson("POST", "v1/frame", frame, 401, access);
  // The same access token works again, so the switch refused one request without revoking the
  // token.
  sendJson("POST", "v1/frame", frame, 200, access);

  relay_->addRule({{"path", "v1/frame"},
                   {"action", "rateLimited"},
                   {"reason", "daily-quota"},
                   {"retryAfter", "120"},
                   {"times", 1}});
  EXPECT_EQ(sendJson("POST", "v1/frame", frame, 429, access)["reason"], "daily-quota");
  // The retryAfter value of the rule comes back unchanged as a header, beside the reason in the
  // body.
  EXPECT_EQ(lastAnswer_.response.value("Retry-After"), "120");

  relay_->addRule({{"path", "v1/auth/providers"}, {"action", "providerDisabled"}, {"times", 1}});
  RelayRequest providers = relay_->request("GET", "v1/auth/providers");
  auto disabled = send(providers);
  ASSERT_TRUE(disabled);
  EXPECT_EQ(disabled->response.statusCode, 501);
  EXPECT_NE(disabled->bodyText().find("provider_disabled"), std::string::npos);

  relay_->addRule({{"path", "v1/frame"}, {"action", "malformed"}, {"times", 1}});
  // The answer is a 200 whose body is not JSON, which sendJson hands back as a discarded value.
  EXPECT_TRUE(sendJson("POST", "v1/frame", frame, 200, access).is_discarded());

  // No rule is active here: the relay itself rejects the unknown token.
  sendJson("POST", "v1/frame", frame, 401, "not-a-token");
}

TEST_F(LocalRelayContractTest, BrowserStartPagesEndOnTheAppSchemeWithTokensAndTheirState) {
  const std::string state = "Ab-_09%2B%26";  // "Ab-_09+&", encoded
  for (const char* provider : {"google", "apple"}) {
    // The state is already percent-encoded, so it goes into the address as it is. The relay
    // decodes it and encodes it again for the return, which is why queryValue gives the plain
    // characters.
    auto answer = send(relay_->request("GET", std::string("v1/auth/") + provider + "/start?state=" + state));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->response.statusCode, 302);
    auto location = Url::parse(answer->response.value("Location").value_or(""));
    ASSERT_TRUE(location);
    EXPECT_EQ(location->scheme(), "tarvoai");
    EXPECT_EQ(location->host(), "auth");
    for (const char* k : {"refreshToken", "accessToken", "deviceId"}) {
      // Unlike the e-mail flow, the return address holds the tokens themselves and no code to
      // exchange.
      EXPECT_FALSE(location->queryValue(k).value_or("").empty()) << provider << " " << k;
    }
    EXPECT_EQ(location->queryValue("state"), "Ab-_09+&") << provider;
  }
  // This rule has no times limit and stays active, but it names the google path, so the apple
  // request below is not affected.
  relay_->addRule({{"path", "v1/auth/google/start"}, {"action", "signInError"}, {"error", "access_denied"}});
  auto refused = send(relay_->request("GET", "v1/auth/google/start?state=" + state));
  ASSERT_TRUE(refused);
  const auto location = Url::parse(refused->response.value("Location").value_or(""));
  EXPECT_EQ(location->queryValue("error"), "access_denied");
  // The state comes back with an error as well, so the app can match a refusal to its own request.
  EXPECT_EQ(location->queryValue("state"), "Ab-_09+&");
  // Without a state the return carries none.
  auto plain = send(relay_->request("GET", "v1/auth/apple/start"));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(Url::parse(plain->response.value("Location").value_or(""))->queryValue("state"));
}

TEST_F(LocalRelayContractTest, TokensNeverReachTheRelayLog) {
  json tokens = signIn("cy@example.com");
  std::string log = relay_->readLog();
  EXPECT_EQ(log.find(tokens["refreshToken"].get<std::string>()), std::string::npos);
  EXPECT_EQ(log.find(tokens["accessToken"].get<std::string>()), std::string::npos);
  // The link token's value is not at hand here, so the test looks for the query text that would
  // come before it.
  EXPECT_EQ(log.find("token="), std::string::npos);
}

}  // namespace
}  // namespace tarvo
