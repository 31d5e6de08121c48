/*
 * Drives BrowserWebAuth with a launcher, an executor and timers that move only when the test says
 * so, which makes each order of events repeatable. A run's result passes from the runner to the
 * manual executor and lands in `results` only when settle drains it, so a test can tell a posted
 * callback from one made inside the call. Returns are mostly sent through WaitingWebSignIns, as
 * the application would receive them, and its count shows whether a finished or destroyed run left
 * a registration behind.
 */
#include "platform/webauth/linux/BrowserWebAuth.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/webauth/WaitingWebSignIns.h"
#include "support/ManualExecutor.h"
#include "support/Url.h"

namespace tarvo {
namespace {

const std::string kStart = "https://relay.example.com/v1/auth/google/start";
// Already has a query, so own can append the state with "&". It carries no state itself and
// therefore also serves as a return that must be refused.
const std::string kTokens = "tarvoai://auth?refreshToken=r&accessToken=a&deviceId=d";

// Holds each open request until the test answers it.
class HeldLauncher final : public BrowserLauncher {
 public:
  void open(const std::string& url, std::function<void(bool)> launched) override {
    urls.push_back(url);
    pending.push_back(std::move(launched));
  }
  // Answers the oldest open request first and needs at least one pending. The entry is removed
  // before the call, so a callback that opens another page does not disturb it.
  void answer(bool launched) {
    auto call = std::move(pending.front());
    pending.erase(pending.begin());
    call(launched);
  }
  // The state the last opened start page carries.
  std::string lastState() const { return Url::parse(urls.back())->queryValue("state").value_or(""); }
  // Grows with each open and is not cleared between runs. lastState reads the last element, so a
  // page must have been opened before lastState or own is used.
  std::vector<std::string> urls;
  std::vector<std::function<void(bool)>> pending;
};

class BrowserWebAuthTest : public ::testing::Test {
 public:  // the case tables below act on the fixture
  void SetUp() override {
    BrowserWebAuth::Checks checks;
    // Reads the fixture's member on each run, so a test can take the scheme away and give it back
    // without building a new runner.
    checks.urlScheme = [this] { return scheme; };
    checks.startURLAllowed = [](const std::string& url) {
      return url.starts_with("https://relay.example.com/");
    };
    runner = std::make_unique<BrowserWebAuth>(checks, launcher, main, timers);
  }

  // Starts a run whose outcomes land in `results`.
  void start(const std::string& url = kStart) {
    runner->run(url, [this](WebAuthResult r) { results.push_back(r); });
  }
  // Returns what has gathered since the test last cleared `results`, not just what this drain
  // added. A second call with nothing new gives the same list again.
  std::vector<WebAuthResult> settle() {
    main.drain();
    return results;
  }
  // A return the relay's pages would send for the last run: `url` with its state added.
  std::string own(const std::string& url = kTokens) const { return url + "&state=" + launcher->lastState(); }

  ManualExecutor main;
  ManualScheduler timers;
  std::optional<std::string> scheme = "tarvoai";
  std::shared_ptr<HeldLauncher> launcher = std::make_shared<HeldLauncher>();
  // Declared after the executor, timers and launcher it uses, so it is destroyed before them; its
  // destructor still cancels a timer.
  std::unique_ptr<BrowserWebAuth> runner;
  std::vector<WebAuthResult> results;
};

using Results = std::vector<WebAuthResult>;
const WebAuthResult kFailed = std::unexpected(WebSignInError::failed);
const WebAuthResult kCancelled = std::unexpected(WebSignInError::cancelled);

TEST_F(BrowserWebAuthTest, RefusedRunsFailWithoutOpeningABrowser) {
  // Two separate refusals: first no scheme with an allowed address, then a valid scheme with a
  // host the check rejects. Each must give its own failure.
  scheme.reset();
  start();
  scheme = "tarvoai";
  start("https://elsewhere.example.com/v1/auth/google/start");
  EXPECT_TRUE(results.empty());  // completion comes on the main thread, never inside run
  EXPECT_EQ(settle(), (Results{kFailed, kFailed}));
  EXPECT_TRUE(launcher->urls.empty());
  EXPECT_EQ(WaitingWebSignIns::count(), 0u);
}

TEST_F(BrowserWebAuthTest, EachRunOpensTheStartPageWithAFreshState) {
  // The planted state must be dropped and x=1 kept, with the fresh state placed last.
  start(kStart + "?state=planted&x=1");
  const std::string first = launcher->lastState();
  runner->cancel();
  start();
  const std::string second = launcher->lastState();
  EXPECT_EQ(first.size(), 43u);  // 32 random bytes, base64url
  EXPECT_NE(first, second);
  EXPECT_EQ(launcher->urls[0], kStart + "?x=1&state=" + first);
  EXPECT_EQ(launcher->urls[1], kStart + "?state=" + second);
}

TEST_F(BrowserWebAuthTest, TakesOnlyItsOwnReturnOnTheApplicationScheme) {
  start();
  // Kept from a cancelled run to show that a state is worth nothing once its run has ended, even
  // though the same runner is waiting again.
  const std::string earlier = launcher->lastState();
  runner->cancel();
  settle();
  results.clear();
  start();
  launcher->answer(true);
  const std::string state = launcher->lastState();
  for (const std::string& foreign : std::vector<std::string>{
           kTokens,                                // no state: another program's return
           kTokens + "&state=",                    //
           kTokens + "&state=" + earlier,          // a run that already ended
           kTokens + "&state=" + state.substr(1),  //
           kTokens + "&state=x&state=" + state,    // only the first state counts
           "tarvoai://auth?error=expired",         // junk ends nothing
           "tarvoai://settings?state=" + state,    //
           "other://auth?code=1&state=" + state,   //
           "https://auth/?state=" + state,         //
           std::string("not a url"),
       }) {
    // Goes through the registry, so false means that no waiting run took the URL.
    EXPECT_FALSE(WaitingWebSignIns::deliver(foreign)) << foreign;
  }
  EXPECT_TRUE(settle().empty());
  EXPECT_TRUE(runner->isWaiting());
  // Scheme and host differ in case from the registered ones and must still match. The state is
  // compared exactly, and the URL must reach the callback as it arrived, without being
  // lower-cased. An error return ends the run just like one with tokens.
  const std::string mine = "TarvoAI://AUTH/?error=access_denied&state=" + state;
  EXPECT_TRUE(WaitingWebSignIns::deliver(mine));
  EXPECT_EQ(settle(), Results{WebAuthResult(mine)});
  // Exactly once: nothing more reaches a finished run.
  EXPECT_FALSE(runner->deliverCallback(mine));
  runner->cancel();
  EXPECT_EQ(settle().size(), 1u);
  EXPECT_EQ(WaitingWebSignIns::count(), 0u);
}

TEST_F(BrowserWebAuthTest, AReturnItRefusesIsReportedWithItsCauseAndTheRunWaitsOn) {
  std::vector<RefusedReturn> refused;
  runner->setOnRefusedReturn([&](RefusedReturn cause) { refused.push_back(cause); });
  start();
  const std::string earlier = launcher->lastState();
  runner->cancel();
  settle();
  results.clear();
  // A report wrongly posted here would show up in the first case below, which expects exactly one.
  EXPECT_FALSE(WaitingWebSignIns::deliver(kTokens));  // nothing waits: nothing to report
  start();
  launcher->answer(true);
  struct Case {
    std::string url;
    std::optional<RefusedReturn> cause;
  };
  const std::vector<Case> cases = {
      {kTokens, RefusedReturn::noState},  // a relay page that drops the state
      {kTokens + "&state=", RefusedReturn::noState},
      {"TarvoAI://AUTH/?error=access_denied", RefusedReturn::noState},
      {kTokens + "&state=" + earlier, RefusedReturn::otherState},
      {"tarvoai://settings?x=1", std::nullopt},  // not a sign-in return
      {"other://auth?refreshToken=r", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that the comparison after settle sees this delivery's report alone.
    refused.clear();
    EXPECT_FALSE(WaitingWebSignIns::deliver(c.url)) << c.url;
    EXPECT_TRUE(refused.empty()) << "reported on the main thread, never inside the delivery";
    EXPECT_TRUE(settle().empty()) << c.url;
    EXPECT_EQ(refused, c.cause ? std::vector{*c.cause} : std::vector<RefusedReturn>{}) << c.url;
    EXPECT_TRUE(runner->isWaiting()) << c.url;
  }
  refused.clear();
  // The run has refused every case above and must still accept its own return, this time without a
  // report.
  EXPECT_TRUE(WaitingWebSignIns::deliver(own()));
  EXPECT_EQ(settle(), Results{WebAuthResult(own(kTokens))});
  EXPECT_TRUE(refused.empty());
}

TEST_F(BrowserWebAuthTest, ASecondRunFailsAndTheFirstGoesOn) {
  start();
  // Taken before the second start, although that one is refused before it opens a page and so
  // leaves the last state unchanged.
  const std::string mine = own();
  start();
  EXPECT_EQ(settle(), Results{kFailed});
  EXPECT_EQ(launcher->urls.size(), 1u);
  launcher->answer(true);
  EXPECT_TRUE(runner->deliverCallback(mine));
  // The second run's failure arrives first, because the first run is still waiting at that point.
  EXPECT_EQ(settle(), (Results{kFailed, WebAuthResult(mine)}));
}

TEST_F(BrowserWebAuthTest, EveryOutcomeEndsTheRunOnceAndANewOneCanStart) {
  struct Case {
    const char* name;
    // Each case acts through the fixture it is given. The expected value is a function because the
    // run's random state exists only once the run has started.
    std::function<void(BrowserWebAuthTest&)> act;
    std::function<WebAuthResult(BrowserWebAuthTest&)> expected;
  };
  const auto cancelled = [](BrowserWebAuthTest&) { return kCancelled; };
  const std::vector<Case> cases = {
      {"cancel while the browser opens", [](auto& t) { t.runner->cancel(); }, cancelled},
      {"cancel while waiting",
       [](auto& t) {
         t.launcher->answer(true);
         t.runner->cancel();
       },
       cancelled},
      {"no browser", [](auto& t) { t.launcher->answer(false); }, [](auto&) { return kFailed; }},
      {"callback before the opener ended", [](auto& t) { t.runner->deliverCallback(t.own()); },
       [](auto& t) { return WebAuthResult(t.own()); }},
      {"no return within the bound",
       [](auto& t) {
         t.launcher->answer(true);
         // Pins the edge of the bound: after 599 seconds no timer fires, and one second more, at
         // 600, fires exactly one.
         EXPECT_EQ(t.timers.advance(BrowserWebAuth::kWaitBound - Seconds(1)), 0);
         EXPECT_TRUE(t.settle().empty());
         EXPECT_EQ(t.timers.advance(Seconds(1)), 1);
       },
       cancelled},
  };
  for (const auto& c : cases) {
    results.clear();
    // The second run of the previous case leaves its launch unanswered. Without this, answer would
    // serve that old request instead of the new one.
    launcher->pending.clear();
    start();
    c.act(*this);
    // A late answer of the opener changes nothing, nor does the bound of a run that ended.
    if (!launcher->pending.empty()) launcher->answer(false);
    timers.advance(BrowserWebAuth::kWaitBound);
    // The expected value is worked out before the next start, while own still refers to the run
    // that just ended.
    EXPECT_EQ(settle(), Results{c.expected(*this)}) << c.name;
    EXPECT_FALSE(runner->isWaiting()) << c.name;
    EXPECT_EQ(WaitingWebSignIns::count(), 0u) << c.name;

    // A fresh run right after each outcome shows that finish left nothing behind that would make
    // isWaiting refuse it.
    results.clear();
    start();
    EXPECT_TRUE(runner->isWaiting()) << c.name;
    runner->cancel();
    EXPECT_EQ(settle(), Results{kCancelled}) << c.name;
  }
  runner->cancel();  // nothing waits: nothing happens
  EXPECT_EQ(settle(), Results{kCancelled});
}

TEST_F(BrowserWebAuthTest, EachWaitingRunnerTakesOnlyItsOwnReturn) {
  std::vector<WebAuthResult> second;
  BrowserWebAuth::Checks checks{[] { return std::optional<std::string>("tarvoai"); },
                                [](const std::string&) { return true; }};
  auto other = std::make_unique<BrowserWebAuth>(checks, launcher, main, timers);
  int refusals = 0;
  other->setOnRefusedReturn([&](RefusedReturn) { ++refusals; });
  start();
  // Taken now because both runners share the launcher: once the other one opens its page, own
  // gives that runner's state.
  const std::string first = own();
  other->run(kStart, [&](WebAuthResult r) { second.push_back(r); });
  EXPECT_EQ(WaitingWebSignIns::count(), 2u);
  // The newer runner is asked first and passes the older one's return on, which is no refusal.
  EXPECT_TRUE(WaitingWebSignIns::deliver(first));
  main.drain();
  EXPECT_EQ(results, Results{WebAuthResult(first)});
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(refusals, 0);
  // A runner destroyed while waiting leaves the registry, never calls back and leaves no timer.
  other.reset();
  // Both runs are gone by different ways, the first by its return and the second by its runner's
  // destruction.
  EXPECT_EQ(WaitingWebSignIns::count(), 0u);
  while (!launcher->pending.empty()) launcher->answer(false);
  // Zero fired timers shows that both the finished run and the destroyed runner cancelled theirs.
  // The launch answers just before it must likewise have had no effect.
  EXPECT_EQ(timers.advance(BrowserWebAuth::kWaitBound), 0);
  EXPECT_FALSE(WaitingWebSignIns::deliver(own()));
  main.drain();
  EXPECT_TRUE(second.empty());
}

}  // namespace
}  // namespace tarvo
