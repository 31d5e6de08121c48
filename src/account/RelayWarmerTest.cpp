/*
 * Checks when a RelayWarmer sends its warming request and when it stays quiet. The fixture gives
 * it lambdas that read the fixture's own fields, so a test can change preference, signedIn or the
 * clock between calls and the same warmer sees the new value. Work meant for the background runs
 * inline, so a request has reached the fake transport by the time warmSoon returns and can be
 * counted on the next line.
 */
#include "account/RelayWarmer.h"

#include <gtest/gtest.h>

#include "platform/workspace/FakeWakeNotifier.h"
#include "relay/FakeRelayTransport.h"
#include "support/Clock.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

class RelayWarmerTest : public ::testing::Test {
 protected:
  ManualClock clock;
  std::optional<std::string> preference = "head";
  bool signedIn = true;
  int started = 0;
  std::shared_ptr<FakeRelayTransport> transport = std::make_shared<FakeRelayTransport>();
  // Must stay declared after transport: members are initialized in declaration order, and this
  // initializer copies that pointer.
  std::shared_ptr<RelayWarmer> warmer = RelayWarmer::make({
      .mode = [this] { return RelayWarmer::modeFrom(preference); },
      .baseURL = [] { return Url::parse("https://relay.example.com/api"); },
      .isSignedIn = [this] { return signedIn; },
      .transport = transport,
      .now = [this] { return clock.now(); },
      .runInBackground =
          [this](std::function<void()> work) {
            ++started;
            work();
          },
  });
};

TEST_F(RelayWarmerTest, OffUnlessThePreferenceSaysHead) {
  // The match is exact: upper-case "HEAD" leaves the warmer off just as an unset or empty
  // preference does.
  for (std::optional<std::string> value :
       {std::optional<std::string>{}, std::optional<std::string>{"off"}, std::optional<std::string>{"HEAD"},
        std::optional<std::string>{""}}) {
    preference = value;
    EXPECT_FALSE(warmer->warmSoon());
  }
  EXPECT_EQ(started, 0);
  EXPECT_EQ(transport->requestCount(), 0u);
}

TEST_F(RelayWarmerTest, SendsOneHeadToHealthzWithATenSecondTimeout) {
  transport->enqueue(200);
  EXPECT_TRUE(warmer->warmSoon());
  ASSERT_EQ(transport->requestCount(), 1u);
  RelayRequest r = transport->lastRequest();
  EXPECT_EQ(r.method, "HEAD");
  EXPECT_EQ(r.url->string(), "https://relay.example.com/api/healthz");
  EXPECT_EQ(r.timeout.count(), 10);
  EXPECT_TRUE(r.body.empty());
}

TEST_F(RelayWarmerTest, OneWarmPerThirtySecondsOfWallClock) {
  warmer->warmSoon();
  // The refused call at 29.9 s must not restart the window, or the one at 30.0 s would be refused
  // too.
  clock.advance(Seconds(29.9));
  warmer->warmSoon();
  EXPECT_EQ(transport->requestCount(), 1u);
  clock.advance(Seconds(0.1));  // exactly 30 s after the claim
  warmer->warmSoon();
  EXPECT_EQ(transport->requestCount(), 2u);
}

TEST_F(RelayWarmerTest, AClockSetBackClaimsAtOnce) {
  warmer->warmSoon();
  // The last claim now lies an hour in the future. Judged by elapsed time alone, -3600 s would
  // stay below 30 s and block warming for over an hour.
  clock.setNow(clock.now() - 1h);
  warmer->warmSoon();
  EXPECT_EQ(transport->requestCount(), 2u);
  // The new window counts from the earlier time.
  clock.advance(Seconds(10));
  warmer->warmSoon();
  EXPECT_EQ(transport->requestCount(), 2u);
}

TEST_F(RelayWarmerTest, SignedOutGivesTheWindowBack) {
  signedIn = false;
  warmer->warmSoon();
  EXPECT_EQ(transport->requestCount(), 0u);
  signedIn = true;
  // Five seconds is well inside the window, so the request below goes out only because the
  // signed-out attempt gave its claim back.
  clock.advance(Seconds(5));
  warmer->warmSoon();
  EXPECT_EQ(transport->requestCount(), 1u);
}

TEST_F(RelayWarmerTest, AFailedWarmKeepsItsClaim) {
  transport->enqueueURLError(urlError::timedOut);
  warmer->warmSoon();
  clock.advance(Seconds(10));
  warmer->warmSoon();
  EXPECT_EQ(transport->requestCount(), 1u);
}

TEST_F(RelayWarmerTest, ReleaseLeavesANewerClaimAlone) {
  auto first = warmer->claim();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->before, std::nullopt);
  clock.advance(Seconds(31));
  auto second = warmer->claim();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->before, first->at);
  warmer->release(*first);  // stale: the newer claim stands
  clock.advance(Seconds(1));
  // The first claim's before is none, so a stale release that took effect would have let this
  // claim through.
  EXPECT_FALSE(warmer->claim());
  warmer->release(*second);  // back to the first claim's time, 32 s ago
  EXPECT_TRUE(warmer->claim());
}

TEST_F(RelayWarmerTest, NoBaseURLSendsNothingAndClaimsNothing) {
  auto bare = RelayWarmer::make({.mode = [] { return RelayWarmer::Mode::head; },
                                 .baseURL = [] { return std::optional<Url>{}; },
                                 .isSignedIn = [] { return true; },
                                 .transport = transport,
                                 .now = [this] { return clock.now(); },
                                 .runInBackground = [](std::function<void()> w) { w(); }});
  bare->warmSoon();
  EXPECT_EQ(transport->requestCount(), 0u);
  // The clock has not moved, so success here shows that warmSoon left no claim behind.
  EXPECT_TRUE(bare->claim());
}

TEST_F(RelayWarmerTest, WakeObservationIsSingleAndRemovable) {
  auto notifier = std::make_shared<FakeWakeNotifier>();
  warmer->startObservingWake(notifier);
  warmer->startObservingWake(notifier);
  EXPECT_EQ(notifier->observerCount(), 1u);
  notifier->postWake();
  EXPECT_EQ(started, 1);
  warmer->stopObservingWake();
  EXPECT_EQ(notifier->observerCount(), 0u);
  notifier->postWake();
  EXPECT_EQ(started, 1);
}

TEST_F(RelayWarmerTest, AGoneWarmerIgnoresWakes) {
  auto notifier = std::make_shared<FakeWakeNotifier>();
  warmer->startObservingWake(notifier);
  // Drops the test's own reference; the observer count of 0 then shows that observing does not
  // keep the warmer alive.
  warmer.reset();
  EXPECT_EQ(notifier->observerCount(), 0u);
  notifier->postWake();
  EXPECT_EQ(started, 0);
}

}  // namespace
}  // namespace tarvo
