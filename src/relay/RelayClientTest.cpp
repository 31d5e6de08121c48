/*
 * Checks the relay client against a fake transport that plays back queued answers and records the
 * last request. A typical test queues an answer, calls one operation, then compares the returned
 * value or error and sometimes the request that was sent. The two RelayErrorRules tests need no
 * transport, as they call the static classification functions directly. Queued answers are used up
 * in order, so each enqueue has to stay paired with the call meant to receive it. An empty queue
 * acts as a lost connection.
 */
#include "relay/RelayClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "relay/FakeRelayTransport.h"
#include "support/testing/LogCapture.h"

namespace tarvo {
namespace {

using nlohmann::json;

// This value is one character short of the 43 that kGoodCode has, so the pair tests the length
// limit from both sides.
const std::string kCode = "abcdefghijABCDEFGHIJ0123456789-_abcdefghij";  // 42
const std::string kGoodCode = kCode + "k";                               // 43

class RelayClientTest : public ::testing::Test {
 protected:
  // Declared before the client because members are initialised in this order and the client is
  // built from this pointer. Both share the one fake, so answers queued here reach the client.
  std::shared_ptr<FakeRelayTransport> transport = std::make_shared<FakeRelayTransport>();
  // The mixed-case host and the extra path segment let the URL checks show that both survive when
  // a request path is added.
  RelayClient client{*Url::parse("https://Relay.Example.com/base"), transport};

  json lastBody() const {
    const Bytes& b = transport->lastRequest().body;
    return json::parse(b.begin(), b.end());
  }
  std::string lastHeader(std::string_view name) const {
    for (const auto& [n, v] : transport->lastRequest().headers)
      if (n == name) return v;
    return "<none>";
  }
};

RelayAnswer answer(int status, std::string_view body = {}, HeaderFields headers = {}) {
  RelayAnswer a;
  a.body.assign(body.begin(), body.end());
  a.response.statusCode = status;
  a.response.headerFields = std::move(headers);
  return a;
}

// The classifier is called directly, so statuses that some operations accept, such as 200 and 302,
// still come out as rejected. The rows at 500, 599 and 600 mark the edges of the unavailable
// range, the body starting with invalid UTF-8 shows that the marker search works on bytes, and the
// lower-case "retry-after" row shows that the header lookup ignores case.
TEST(RelayErrorRules, StatusTable) {
  struct Case {
    int status;
    std::string body;
    HeaderFields headers;
    RelayError expected;
  };
  const std::vector<Case> cases = {
      {501, R"({"error":"provider_disabled"})", {}, RelayError::providerDisabled()},
      {501, "", {}, RelayError::unavailable()},
      {501, "\xff\xfe provider_disabled", {}, RelayError::providerDisabled()},
      {429, "", {{"Retry-After", "120"}}, RelayError::rateLimited(120)},
      {429, "", {{"retry-after", "+7"}}, RelayError::rateLimited(7)},
      {429, "", {}, RelayError::rateLimited(std::nullopt)},
      {401, "", {}, RelayError::unauthorized()},
      {500, "", {}, RelayError::unavailable()},
      {503, "", {}, RelayError::unavailable()},
      {599, "", {}, RelayError::unavailable()},
      {404, "", {}, RelayError::rejected(404)},
      {200, "", {}, RelayError::rejected(200)},
      {302, "", {{"Location", "https://elsewhere/"}}, RelayError::rejected(302)},
      {600, "", {}, RelayError::rejected(600)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RelayClient::errorForAnswer(answer(c.status, c.body, c.headers)), c.expected)
        << "status " << c.status << " body " << c.body;
  }
}

// The accepted form is an optional sign and ASCII digits with nothing around them. Both ends of
// the 64-bit range parse, and one step beyond either gives no value rather than a clamped one.
// Negative numbers are passed through, so users of the result must expect them.
TEST(RelayErrorRules, RetryAfterParsing) {
  struct Case {
    std::optional<std::string> header;
    std::optional<std::int64_t> expected;
  };
  const std::vector<Case> cases = {
      {"120", 120},
      {"0", 0},
      {"+5", 5},
      {"-5", -5},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {" 120", std::nullopt},
      {"120 ", std::nullopt},
      {"1.5", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
      {"\xd9\xa1\xd9\xa2", std::nullopt},  // Arabic-Indic digits are not ASCII digits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RelayClient::parseRetryAfter(c.header), c.expected) << c.header.value_or("<none>");
  }
}

// Four failures are queued and four identical calls use them up in order. The first two are relay
// errors and come back as they are, while a time-out and a cancellation both end as unreachable,
// so a caller can't tell those two apart.
TEST_F(RelayClientTest, TransportFailuresKeepRelayErrorsAndMapTheRestToUnreachable) {
  transport->enqueueError(RelayError::notConfigured());
  transport->enqueueError(RelayError::malformed());
  transport->enqueueURLError(urlError::timedOut);
  transport->enqueueURLError(urlError::cancelled);
  EXPECT_EQ(client.refresh("r").error(), RelayError::notConfigured());
  EXPECT_EQ(client.refresh("r").error(), RelayError::malformed());
  EXPECT_EQ(client.refresh("r").error(), RelayError::unreachable());
  EXPECT_EQ(client.refresh("r").error(), RelayError::unreachable());
}

// Each of the three calls fails along a different path in send(): a URL-loading error, an
// unaccepted status and a relay error from the transport. Every argument contains the word SECRET,
// so one search over the captured log is enough to find a leak.
TEST_F(RelayClientTest, FailedCallsLeaveATrailWithoutSecrets) {
  testing::LogCapture trail(log::bit(log::Category::relay));
  transport->enqueueURLError(urlError::timedOut);
  // The refusal repeats the token, so a log line that printed the body instead of its size would
  // fail the test.
  const std::string refusal = R"({"error":"bad token REFRESH-SECRET"})";
  transport->enqueue(401, refusal);
  transport->enqueueError(RelayError::malformed());
  EXPECT_FALSE(client.refresh("REFRESH-SECRET"));
  EXPECT_FALSE(client.exchange("CODE-SECRET", "VERIFIER-SECRET"));
  EXPECT_FALSE(client.me("ACCESS-SECRET"));
  EXPECT_EQ(trail.lines(), (std::vector<std::string>{
                               "tarvo.relay: POST /base/v1/auth/refresh: URL-loading error " +
                                   std::to_string(urlError::timedOut),
                               "tarvo.relay: POST /base/v1/auth/exchange: HTTP 401 (" +
                                   std::to_string(refusal.size()) + "-byte body)",
                               "tarvo.relay: GET /base/v1/me: relay error kind " +
                                   std::to_string(static_cast<int>(RelayError::Kind::malformed)),
                           }));
  EXPECT_EQ(trail.all().find("SECRET"), std::string::npos);
}

// No answer is queued, so the operations that return an expected value report unreachable, while
// providers() has no error to return and gives email alone.
TEST_F(RelayClientTest, NoNetworkFailsEveryOperationButProviders) {
  // The fake answers "not connected" once its queue is empty.
  EXPECT_EQ(client.startEmail("a@b.c", "ch").error(), RelayError::unreachable());
  EXPECT_EQ(client.emailCallback("t").error(), RelayError::unreachable());
  EXPECT_EQ(client.exchange("c", "v").error(), RelayError::unreachable());
  EXPECT_EQ(client.refresh("r").error(), RelayError::unreachable());
  EXPECT_EQ(client.me("a").error(), RelayError::unreachable());
  EXPECT_EQ(client.updateMe("n", "a").error(), RelayError::unreachable());
  EXPECT_EQ(client.logout("r").error(), RelayError::unreachable());
  EXPECT_EQ(client.providers(), std::vector<SignInMethod>{SignInMethod::email});
}

TEST_F(RelayClientTest, RequestsCarryMethodPathHeadersBodyAndTimeout) {
  transport->enqueue(202);
  ASSERT_TRUE(client.startEmail("Ann@Example.com", "CHAL"));
  RelayRequest r = transport->lastRequest();
  EXPECT_EQ(r.method, "POST");
  // The host keeps its capitals and the base path stays in front of the request path.
  EXPECT_EQ(r.url->string(), "https://Relay.Example.com/base/v1/auth/email");
  EXPECT_EQ(r.timeout.count(), 15);
  EXPECT_EQ(lastHeader("Content-Type"), "application/json");
  // Starting a sign-in happens before there is an access token, so no such header may appear.
  EXPECT_EQ(lastHeader("Authorization"), "<none>");
  EXPECT_EQ(
      lastBody(),
      json({{"email", "Ann@Example.com"}, {"code_challenge", "CHAL"}, {"code_challenge_method", "S256"}}));

  transport->enqueue(200, R"({"email":"a@b.c"})");
  ASSERT_TRUE(client.me("ACCESS"));
  r = transport->lastRequest();
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.url->string(), "https://Relay.Example.com/base/v1/me");
  EXPECT_EQ(lastHeader("Authorization"), "Bearer ACCESS");
  // A GET without a body must not announce a content type.
  EXPECT_EQ(lastHeader("Content-Type"), "<none>");
  EXPECT_TRUE(r.body.empty());

  transport->enqueue(204);
  ASSERT_TRUE(client.updateMe("Ann", "ACCESS"));
  r = transport->lastRequest();
  EXPECT_EQ(r.method, "PATCH");
  EXPECT_EQ(lastHeader("Authorization"), "Bearer ACCESS");
  EXPECT_EQ(lastHeader("Content-Type"), "application/json");
  EXPECT_EQ(lastBody(), json({{"displayName", "Ann"}}));

  transport->enqueue(204);
  ASSERT_TRUE(client.logout("REFRESH"));
  EXPECT_EQ(transport->lastRequest().url->string(), "https://Relay.Example.com/base/v1/auth/logout");
  // Logout identifies the session by the refresh token in the body, not by a bearer header.
  EXPECT_EQ(lastHeader("Authorization"), "<none>");
  EXPECT_EQ(lastBody(), json({{"refreshToken", "REFRESH"}}));

  transport->enqueue(200, R"({"refreshToken":"r","accessToken":"a","deviceId":"d"})");
  ASSERT_TRUE(client.exchange("CODE", "VERIFIER"));
  EXPECT_EQ(transport->lastRequest().url->string(), "https://Relay.Example.com/base/v1/auth/exchange");
  EXPECT_EQ(lastBody(), json({{"code", "CODE"}, {"code_verifier", "VERIFIER"}}));
}

// With a base that ends in a slash, plain joining would give "//v1". The queued answer only lets
// the call finish, and its result is ignored because the URL is what counts.
TEST_F(RelayClientTest, BaseWithTrailingSlashGetsNoDoubleSlash) {
  RelayClient slashed{*Url::parse("https://relay.example.com/"), transport};
  transport->enqueue(200, R"({"methods":[]})");
  slashed.providers();
  EXPECT_EQ(transport->lastRequest().url->string(), "https://relay.example.com/v1/auth/providers");
}

// A success status is still an error when the operation does not list it: 200 fails logout, which
// wants 204, but passes updateMe, which takes 200 or 204.
TEST_F(RelayClientTest, AcceptedStatusesAreExact) {
  transport->enqueue(200);
  EXPECT_EQ(client.logout("r").error(), RelayError::rejected(200));
  transport->enqueue(200);
  EXPECT_TRUE(client.updateMe("n", "a"));
  transport->enqueue(204);
  EXPECT_TRUE(client.updateMe("n", "a"));
  transport->enqueue(200);
  EXPECT_EQ(client.startEmail("e", "c").error(), RelayError::rejected(200));
  transport->enqueue(200);
  EXPECT_EQ(client.emailCallback("t").error(), RelayError::rejected(200));
  // The body holds a complete token set, yet 201 is refused, because the status is judged before
  // the body is read.
  transport->enqueue(201, R"({"refreshToken":"r","accessToken":"a","deviceId":"d"})");
  EXPECT_EQ(client.refresh("r").error(), RelayError::rejected(201));
}

TEST_F(RelayClientTest, EmailCallbackReadsTheCodeFromLocation) {
  transport->enqueue(302, "", {{"Location", "tarvoai://auth?code=" + kGoodCode}});
  EXPECT_EQ(client.emailCallback("LINK").value(), kGoodCode);
  EXPECT_EQ(lastBody(), json({{"token", "LINK"}}));

  // From here on the status is right and the code is at fault: no Location at all, text that
  // yields no code, a code of 42 characters, and two code parameters. The last is refused even
  // though both values are the same and valid.
  transport->enqueue(302);
  EXPECT_EQ(client.emailCallback("t").error(), RelayError::malformed());
  transport->enqueue(302, "", {{"Location", "not a url"}});
  EXPECT_EQ(client.emailCallback("t").error(), RelayError::malformed());
  transport->enqueue(302, "", {{"Location", "tarvoai://auth?code=" + kCode}});
  EXPECT_EQ(client.emailCallback("t").error(), RelayError::malformed());
  transport->enqueue(302, "", {{"Location", "tarvoai://auth?code=" + kGoodCode + "&code=" + kGoodCode}});
  EXPECT_EQ(client.emailCallback("t").error(), RelayError::malformed());
}

// An unknown extra key is tolerated, but an empty, missing or non-string field spoils the whole
// answer, as does JSON that is not an object. All of the failing rows arrive with status 200, so
// the error comes from the body alone.
TEST_F(RelayClientTest, TokenAnswers) {
  struct Case {
    std::string body;
    bool ok;
  };
  const std::vector<Case> cases = {
      {R"({"refreshToken":"r","accessToken":"a","deviceId":"d","extra":1})", true},
      {R"({"refreshToken":"r","accessToken":"a","deviceId":""})", false},
      {R"({"refreshToken":"r","accessToken":"a"})", false},
      {R"({"refreshToken":"r","accessToken":"a","deviceId":5})", false},
      {R"(["r","a","d"])", false},
      {"not json", false},
      {"", false},
  };
  for (const Case& c : cases) {
    transport->enqueue(200, c.body);
    auto tokens = client.refresh("old");
    if (c.ok) {
      EXPECT_EQ(tokens.value(), (RelayTokens{"r", "a", "d"}));
    } else {
      EXPECT_EQ(tokens.error(), RelayError::malformed()) << c.body;
    }
  }
}

// A null name and a missing one give the same result, while a missing e-mail address is malformed
// even if a name is there.
TEST_F(RelayClientTest, AccountAnswers) {
  transport->enqueue(200, R"({"email":"a@b.c","displayName":"Ann Lee"})");
  EXPECT_EQ(client.me("t").value(), (RelayMe{"a@b.c", "Ann Lee"}));
  transport->enqueue(200, R"({"email":"a@b.c","displayName":null})");
  EXPECT_EQ(client.me("t").value(), (RelayMe{"a@b.c", std::nullopt}));
  transport->enqueue(200, R"({"email":"a@b.c"})");
  EXPECT_EQ(client.me("t").value(), (RelayMe{"a@b.c", std::nullopt}));
  transport->enqueue(200, R"({"displayName":"Ann"})");
  EXPECT_EQ(client.me("t").error(), RelayError::malformed());
  transport->enqueue(401);
  EXPECT_EQ(client.me("t").error(), RelayError::unauthorized());
}

TEST_F(RelayClientTest, ProvidersKeepTheFixedOrder) {
  struct Case {
    int status;
    std::string body;
    std::vector<SignInMethod> expected;
  };
  using M = SignInMethod;
  // The first two rows show that the answer's own order and its duplicates have no effect. "Email"
  // with a capital does not match, and "sso" is unknown, so that list is valid but empty. The
  // fallback to email appears only in the last three rows, for a missing key, unreadable JSON and
  // a failing status.
  const std::vector<Case> cases = {
      {200, R"({"methods":["apple","email"]})", {M::email, M::apple}},
      {200, R"({"methods":["google","apple","email","google"]})", {M::email, M::google, M::apple}},
      {200, R"({"methods":["Email","sso"]})", {}},
      {200, R"({"methods":[]})", {}},
      {200, R"({"other":[]})", {M::email}},
      {200, "garbage", {M::email}},
      {500, R"({"methods":["apple"]})", {M::email}},
  };
  for (const Case& c : cases) {
    transport->enqueue(c.status, c.body);
    EXPECT_EQ(client.providers(), c.expected) << c.body;
  }
  EXPECT_EQ(transport->lastRequest().method, "GET");
}

}  // namespace
}  // namespace tarvo
