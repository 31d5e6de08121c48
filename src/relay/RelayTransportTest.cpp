/*
 * Checks the relay's URL rules, configuration readers, error mapping and the refusals of the
 * libcurl transport without needing a relay server. The pure functions are driven by tables, while
 * the configuration tests write an Info.json into a temporary directory and read it back through
 * the bundle. Sends are aimed at hosts that cannot resolve or at a closed loopback port, so the
 * error that comes back shows how far a request got.
 */
#include "relay/RelayTransport.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/RelayError.h"
#include "platform/bundle/Bundle.h"

#include "support/testing/LogCapture.h"
#include "support/testing/LoopbackPort.h"
#include "support/testing/TempDir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Points the bundle at a temporary Info.json for the life of the fixture.
class RelayConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An assertion here ends the test before the bundle is pointed at a directory that was not
    // created.
    ASSERT_TRUE(temp_.ok());
    bundle::setResourcesDirectoryForTests(dir_);
  }
  // Runs before temp_ is destroyed, so the bundle stops naming the directory while it still
  // exists.
  void TearDown() override { bundle::setResourcesDirectoryForTests({}); }
  testing::TempDir temp_{"tarvo-transport"};
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // reader opens it.
  void writeInfo(const nlohmann::json& info) { std::ofstream(dir_ / "Info.json") << info.dump(); }
  void setBase(const nlohmann::json& value) { writeInfo({{"TarvoRelayBaseURL", value}}); }

  // Must stay declared after temp_: members are initialised in declaration order, and this one
  // reads temp_.path().
  fs::path dir_ = temp_.path();
};

Url url(const char* text) {
  // Text that does not parse is recorded as a failure, and the test goes on with an empty Url.
  // Table rows such as /v1/frame must therefore parse, so that the refusal comes from the rule
  // under test.
  auto u = Url::parse(text);
  EXPECT_TRUE(u) << text;
  return u.value_or(Url{});
}

TEST(RelayErrorTypesTest, EqualityFollowsCaseAndPayload) {
  EXPECT_EQ(RelayError::rateLimited(120), RelayError::rateLimited(120));
  // The wait time is optional, and a missing one is a value of its own that differs from 120.
  EXPECT_NE(RelayError::rateLimited(120), RelayError::rateLimited(std::nullopt));
  EXPECT_EQ(RelayError::rateLimited(std::nullopt), RelayError::rateLimited(std::nullopt));
  EXPECT_NE(RelayError::rejected(404), RelayError::rejected(500));
  EXPECT_EQ(RelayError::rejected(404), RelayError::rejected(404));
  EXPECT_NE(RelayError::unauthorized(), RelayError::unavailable());
  EXPECT_EQ(RelayError::notConfigured(), RelayError::notConfigured());
}

TEST(RelayErrorTypesTest, SignInMethodsAndSessionErrors) {
  // The lookup respects letter case, so the capital E finds no method.
  EXPECT_FALSE(signInMethod("Email"));
  EXPECT_EQ(signInMethod("apple"), SignInMethod::apple);
  EXPECT_EQ(rawValue(SignInMethod::google), "google");
  EXPECT_EQ(allSignInMethods[0], SignInMethod::email);
  EXPECT_EQ(allSignInMethods[2], SignInMethod::apple);

  // No name and an empty name are different payloads and must not compare equal.
  EXPECT_NE(SessionError::alreadySignedIn(std::nullopt), SessionError::alreadySignedIn(""));
  EXPECT_EQ(SessionError::alreadySignedIn("Ann"), SessionError::alreadySignedIn("Ann"));
  EXPECT_NE(SessionError::keychainWriteFailed(), SessionError::keychainUnreadable());
}

TEST(RelayURLAllowedTest, Table) {
  struct Case {
    const char* url;
    std::optional<std::string> host;
    bool allowed;
  };
  // The accepted rows differ from the allowed host in letter case or port alone. Among the refused
  // ones, the host with an extra ending shows that a matching beginning is not enough.
  const Case cases[] = {
      {"https://relay.example.com/v1/frame", "relay.example.com", true},
      {"https://RELAY.example.com/v1/frame", "relay.EXAMPLE.com", true},
      {"https://relay.example.com:9999/x", "relay.example.com", true},  // ports are not compared
      {"https://other.example.com/v1/frame", "relay.example.com", false},
      {"https://relay.example.com.evil.com/", "relay.example.com", false},
      {"http://relay.example.com/v1/frame", "relay.example.com", false},
      {"HTTPS://relay.example.com/v1/frame", "relay.example.com", false},  // scheme as written
      {"https://me@relay.example.com/", "relay.example.com", false},
      {"https://me:pw@relay.example.com/", "relay.example.com", false},
      {"https://:pw@relay.example.com/", "relay.example.com", false},
      {"https://relay.example.com/", std::nullopt, false},
      {"https://relay.example.com/", "", false},
      {"https:///path", "", false},
      {"/v1/frame", "relay.example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(relayURLAllowed(url(c.url), c.host), c.allowed) << c.url;
}

TEST_F(RelayConfigTest, BaseURLWithPathAndCapitalsIsAcceptedAndItsHostPasses) {
  setBase("https://Relay.Example.COM/api/");
  auto base = relayBaseURL();
  ASSERT_TRUE(base);
  // The text keeps its capitals and path; the lower-case request below passes because
  // relayURLAllowed folds both hosts before comparing.
  EXPECT_EQ(base->string(), "https://Relay.Example.COM/api/");
  EXPECT_TRUE(relayURLAllowed(url("https://relay.example.com/api/v1/me"), base->host()));
}

TEST_F(RelayConfigTest, BaseURLReadings) {
  struct Case {
    nlohmann::json value;
    bool accepted;
  };
  // A port or an IP address as host is fine. The bare host name has no scheme and so no host part,
  // and 42 is refused for not being a JSON string.
  const Case cases[] = {
      {"https://relay.example.com:8443/", true},
      {"https://127.0.0.1:8443/", true},
      {"http://relay.example.com/", false},
      {"https://me@relay.example.com/", false},
      {"https://me:pw@relay.example.com/", false},
      {"https:///nohost", false},
      {"not a url", false},
      {"relay.example.com", false},
      {42, false},
  };
  for (const auto& c : cases) {
    // The file is rewritten within one test, so the table also depends on relayBaseURL reading the
    // value afresh on each call.
    setBase(c.value);
    EXPECT_EQ(relayBaseURL().has_value(), c.accepted) << c.value.dump();
  }
  // An Info dictionary without the key, as opposed to a key with a bad value.
  writeInfo(nlohmann::json::object());
  EXPECT_FALSE(relayBaseURL());
}

TEST_F(RelayConfigTest, AppURLSchemeReadsTheFirstEntryOnly) {
  // One URL type with one scheme, which shows the path through the bundle and the lower-casing;
  // the choice among several entries is covered by the URLSchemeTest table.
  writeInfo({{"CFBundleURLTypes", {{{"CFBundleURLSchemes", {"TarvoAI"}}}}}});
  EXPECT_EQ(appURLScheme(), "tarvoai");
  writeInfo(nlohmann::json::object());
  EXPECT_FALSE(appURLScheme());
}

TEST(URLSchemeTest, Table) {
  using J = nlohmann::json;
  struct Case {
    std::optional<J> info;
    std::optional<std::string> scheme;
  };
  // The second row has a usable scheme in its second entry and still gives none, because urlScheme
  // looks no further than the first. The row ending in 5 fails although its first entry is good.
  const Case cases[] = {
      {J::array({J{{"CFBundleURLSchemes", {"Tarvo-AI", "other"}}}}), "tarvo-ai"},
      {J::array({J{{"CFBundleURLName", "x"}}, J{{"CFBundleURLSchemes", {"second"}}}}), std::nullopt},
      {J::array({J{{"CFBundleURLSchemes", J::array()}}}), std::nullopt},
      {J::array({J{{"CFBundleURLSchemes", {1}}}}), std::nullopt},
      {J::array({J{{"CFBundleURLSchemes", "tarvoai"}}}), std::nullopt},
      {J::array(), std::nullopt},
      {J::array({J{{"CFBundleURLSchemes", {"a"}}}, 5}), std::nullopt},  // not a list of dictionaries
      {J{{"CFBundleURLSchemes", {"a"}}}, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(urlScheme(c.info), c.scheme) << (c.info ? c.info->dump() : "none");
}

TEST(CurlErrorMapTest, Table) {
  struct Case {
    CURLcode code;
    long osErrno;
    int expected;
  };
  // CURLE_COULDNT_CONNECT has three rows because its result depends on errno. CURLE_WRITE_ERROR is
  // what an answer over the size limit produces, and it falls to the default.
  const Case cases[] = {
      {CURLE_OPERATION_TIMEDOUT, 0, urlError::timedOut},
      {CURLE_COULDNT_RESOLVE_HOST, 0, urlError::cannotFindHost},
      {CURLE_COULDNT_CONNECT, ECONNREFUSED, urlError::cannotConnectToHost},
      {CURLE_COULDNT_CONNECT, ENETUNREACH, urlError::notConnectedToInternet},
      {CURLE_COULDNT_CONNECT, ENETDOWN, urlError::notConnectedToInternet},
      {CURLE_SEND_ERROR, 0, urlError::networkConnectionLost},
      {CURLE_RECV_ERROR, 0, urlError::networkConnectionLost},
      {CURLE_GOT_NOTHING, 0, urlError::networkConnectionLost},
      {CURLE_PARTIAL_FILE, 0, urlError::networkConnectionLost},
      {CURLE_SSL_CONNECT_ERROR, 0, urlError::secureConnectionFailed},
      {CURLE_PEER_FAILED_VERIFICATION, 0, urlError::serverCertificateUntrusted},
      {CURLE_ABORTED_BY_CALLBACK, 0, urlError::cancelled},
      {CURLE_UNSUPPORTED_PROTOCOL, 0, urlError::unsupportedURL},
      {CURLE_URL_MALFORMAT, 0, urlError::unsupportedURL},
      {CURLE_WRITE_ERROR, 0, urlError::unknown},
      {CURLE_WEIRD_SERVER_REPLY, 0, urlError::unknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(urlErrorCodeForCurlResult(c.code, c.osErrno), c.expected) << curl_easy_strerror(c.code);
}

RelayRequest requestFor(const char* text) {
  RelayRequest r;
  r.url = Url::parse(text);
  // Short, so that a request which does reach the network cannot hold the test for the default 60
  // seconds.
  r.timeout = Seconds(2);
  return r;
}

// These hosts never resolve, so a request that got past the checks would fail as unreachable
// instead of being refused.
TEST_F(RelayConfigTest, RefusesRequestsOffTheRelayHostBeforeSending) {
  setBase("https://relay.invalid/");
  CurlRelayTransport transport;
  struct Case {
    const char* url;
  };
  const Case cases[] = {
      {"https://other.invalid/v1/frame"},
      {"http://relay.invalid/v1/frame"},
      {"https://me:pw@relay.invalid/v1/frame"},
      {"/v1/frame"},
  };
  for (const auto& c : cases) {
    auto result = transport.send(requestFor(c.url));
    ASSERT_FALSE(result) << c.url;
    // The error type matters as much as the failure: a request that had reached libcurl would come
    // back as a URLLoadingError instead.
    EXPECT_EQ(result.error(), RelayTransportError{RelayError::notConfigured()}) << c.url;
  }
  // With the allowlist on, a missing URL is reported as notConfigured; unsupportedURL is kept for
  // a transport without it.
  RelayRequest noURL;
  EXPECT_EQ(transport.send(noURL).error(), RelayTransportError{RelayError::notConfigured()});
}

TEST_F(RelayConfigTest, AnHttpBaseURLRefusesEverySend) {
  // The request below is a proper https one for the same host. It is refused because relayBaseURL
  // rejects the http setting, which leaves no allowed host.
  setBase("http://relay.invalid/");
  CurlRelayTransport transport;
  auto result = transport.send(requestFor("https://relay.invalid/v1/frame"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), RelayTransportError{RelayError::notConfigured()});
}

TEST_F(RelayConfigTest, CancelledAndUnsafeRequestsNeverStart) {
  setBase("https://relay.invalid/");
  CurlRelayTransport transport;

  std::stop_source stop;
  // Stopped before the send, so the check ahead of the handle answers, not the progress callback.
  // The URL matches the base, which lets the request get past the host check first.
  stop.request_stop();
  RelayRequest cancelled = requestFor("https://relay.invalid/healthz");
  cancelled.cancellation = stop.get_token();
  EXPECT_EQ(transport.send(cancelled).error(), RelayTransportError{URLLoadingError{urlError::cancelled}});

  RelayRequest smuggled = requestFor("https://relay.invalid/v1/me");
  // The value would end its line and add a second field. send refuses the whole request with
  // urlError::unknown and does not strip the characters.
  smuggled.setHeader("Authorization", "Bearer x\r\nX-Other: y");
  EXPECT_EQ(transport.send(smuggled).error(), RelayTransportError{URLLoadingError{urlError::unknown}});
}

TEST_F(RelayConfigTest, WithoutAllowlistOnlyHttpsIsSpoken) {
  // With the allowlist off the http URL passes send's own checks, and libcurl's protocol list
  // turns it down: CURLE_UNSUPPORTED_PROTOCOL becomes unsupportedURL.
  CurlRelayTransport transport(false);
  auto result = transport.send(requestFor("http://127.0.0.1:9/"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), RelayTransportError{URLLoadingError{urlError::unsupportedURL}});
}

TEST_F(RelayConfigTest, ARefusedConnectionLeavesItsCurlCodeAndNoSecret) {
  const std::uint16_t port = testing::unusedLoopbackPort();
  ASSERT_NE(port, 0);
  // No base URL is configured here, so the allowlist has to be off for the request to reach the
  // connect step.
  CurlRelayTransport transport(false);
  RelayRequest request =
      requestFor(("https://127.0.0.1:" + std::to_string(port) + "/v1/auth/refresh").c_str());
  request.method = "POST";
  request.setHeader("Authorization", "Bearer ACCESS-SECRET");
  request.setBody(R"({"refreshToken":"REFRESH-SECRET"})");
  testing::LogCapture trail(log::bit(log::Category::relay));
  ASSERT_FALSE(transport.send(request));
  // The complete list is compared, so one more relay log line, or a changed wording, fails the
  // test. Code 7 is CURLE_COULDNT_CONNECT.
  EXPECT_EQ(trail.lines(), std::vector<std::string>{"tarvo.relay: curl_easy_perform POST: curl code 7 "
                                                    "(Couldn't connect to server), errno " +
                                                    std::to_string(ECONNREFUSED)});
  // Both the header token and the body token contain this word, so one search covers the two.
  EXPECT_EQ(trail.all().find("SECRET"), std::string::npos);
}

TEST(RelayRequestTest, HeadersReplaceByNameIgnoringCase) {
  RelayRequest r;
  r.setHeader("Content-Type", "text/plain");
  r.setHeader("content-type", "application/json");
  ASSERT_EQ(r.headers.size(), 1u);
  EXPECT_EQ(r.headers[0].second, "application/json");

  HTTPResponse response;
  // The server's lower-case name must be found by a lookup written with a capital.
  response.headerFields = {{"location", "tarvoai://auth?code=x"}};
  EXPECT_EQ(response.value("Location"), "tarvoai://auth?code=x");
  EXPECT_FALSE(response.value("Retry-After"));
}

}  // namespace
}  // namespace tarvo
