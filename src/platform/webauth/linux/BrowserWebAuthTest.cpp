#include "platform/webauth/linux/BrowserWebAuth.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/webauth/WaitingWebSignIns.h"
#include "support/ManualExecutor.h"

namespace tarvo {
namespace {

const std::string kStart = "https://relay.example.com/v1/auth/google/start";
const std::string kReturn = "tarvoai://auth?refreshToken=r&accessToken=a&deviceId=d";

// Holds each open request until the test answers it.
class HeldLauncher final : public BrowserLauncher {
 public:
  void open(const std::string& url, std::function<void(bool)> launched) override {
    urls.push_back(url);
    pending.push_back(std::move(launched));
  }
  void answer(bool launched) {
    auto call = std::move(pending.front());
    pending.erase(pending.begin());
    call(launched);
  }
  std::vector<std::string> urls;
  std::vector<std::function<void(bool)>> pending;
};

class BrowserWebAuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BrowserWebAuth::Checks checks;
    checks.urlScheme = [this] { return scheme; };
    checks.startURLAllowed = [](const std::string& url) {
      return url.starts_with("https://relay.example.com/");
    };
    runner = std::make_unique<BrowserWebAuth>(checks, launcher, main);
  }

  // Starts a run whose outcomes land in `results`.
  void start(const std::string& url = kStart) {
    runner->run(url, [this](WebAuthResult r) { results.push_back(r); });
  }
  std::vector<WebAuthResult> settle() {
    main.drain();
    return results;
  }

  ManualExecutor main;
  std::optional<std::string> scheme = "tarvoai";
  std::shared_ptr<HeldLauncher> launcher = std::make_shared<HeldLauncher>();
  std::unique_ptr<BrowserWebAuth> runner;
  std::vector<WebAuthResult> results;
};

using Results = std::vector<WebAuthResult>;
const WebAuthResult kFailed = std::unexpected(WebSignInError::failed);
const WebAuthResult kCancelled = std::unexpected(WebSignInError::cancelled);

TEST_F(BrowserWebAuthTest, RefusedRunsFailWithoutOpeningABrowser) {
  scheme.reset();
  start();
  scheme = "tarvoai";
  start("https://elsewhere.example.com/v1/auth/google/start");
  EXPECT_TRUE(results.empty());  // completion comes on the main thread, never inside run
  EXPECT_EQ(settle(), (Results{kFailed, kFailed}));
  EXPECT_TRUE(launcher->urls.empty());
  EXPECT_EQ(WaitingWebSignIns::count(), 0u);
}

TEST_F(BrowserWebAuthTest, TakesOnlyAuthURLsOnTheApplicationScheme) {
  start();
  launcher->answer(true);
  EXPECT_EQ(launcher->urls, std::vector<std::string>{kStart});
  for (const char* foreign :
       {"tarvoai://settings?x=1", "other://auth?code=1", "https://auth/?a=b", "not a url"}) {
    EXPECT_FALSE(WaitingWebSignIns::deliver(foreign)) << foreign;
  }
  EXPECT_TRUE(settle().empty());
  EXPECT_TRUE(WaitingWebSignIns::deliver("TarvoAI://AUTH/?error=access_denied"));
  EXPECT_EQ(settle(), Results{WebAuthResult("TarvoAI://AUTH/?error=access_denied")});
  // Exactly once: nothing more reaches a finished run.
  EXPECT_FALSE(runner->deliverCallback(kReturn));
  runner->cancel();
  EXPECT_EQ(settle().size(), 1u);
  EXPECT_EQ(WaitingWebSignIns::count(), 0u);
}

TEST_F(BrowserWebAuthTest, ASecondRunFailsAndTheFirstGoesOn) {
  start();
  start();
  EXPECT_EQ(settle(), Results{kFailed});
  EXPECT_EQ(launcher->urls.size(), 1u);
  launcher->answer(true);
  EXPECT_TRUE(runner->deliverCallback(kReturn));
  EXPECT_EQ(settle(), (Results{kFailed, WebAuthResult(kReturn)}));
}

TEST_F(BrowserWebAuthTest, EveryOutcomeEndsTheRunOnceAndANewOneCanStart) {
  struct Case {
    const char* name;
    std::function<void(BrowserWebAuth&, HeldLauncher&)> act;
    WebAuthResult expected;
  };
  const std::vector<Case> cases = {
      {"cancel while the browser opens", [](auto& r, auto&) { r.cancel(); }, kCancelled},
      {"cancel while waiting",
       [](auto& r, auto& l) {
         l.answer(true);
         r.cancel();
       },
       kCancelled},
      {"no browser", [](auto&, auto& l) { l.answer(false); }, kFailed},
      {"callback before the opener ended", [](auto& r, auto&) { r.deliverCallback(kReturn); }, kReturn},
  };
  for (const auto& c : cases) {
    results.clear();
    launcher->pending.clear();
    start();
    c.act(*runner, *launcher);
    // A late answer of the opener changes nothing.
    if (!launcher->pending.empty()) launcher->answer(false);
    EXPECT_EQ(settle(), Results{c.expected}) << c.name;
    EXPECT_FALSE(runner->isWaiting()) << c.name;
    EXPECT_EQ(WaitingWebSignIns::count(), 0u) << c.name;

    results.clear();
    start();
    EXPECT_TRUE(runner->isWaiting()) << c.name;
    runner->cancel();
    EXPECT_EQ(settle(), Results{kCancelled}) << c.name;
  }
  runner->cancel();  // nothing waits: nothing happens
  EXPECT_EQ(settle(), Results{kCancelled});
}

TEST_F(BrowserWebAuthTest, TheNewestWaitingRunnerTakesTheCallback) {
  std::vector<WebAuthResult> second;
  BrowserWebAuth::Checks checks{[] { return std::optional<std::string>("tarvoai"); },
                                [](const std::string&) { return true; }};
  auto other = std::make_unique<BrowserWebAuth>(checks, launcher, main);
  start();
  other->run(kStart, [&](WebAuthResult r) { second.push_back(r); });
  EXPECT_EQ(WaitingWebSignIns::count(), 2u);
  EXPECT_TRUE(WaitingWebSignIns::deliver(kReturn));
  main.drain();
  EXPECT_EQ(second, Results{WebAuthResult(kReturn)});
  EXPECT_TRUE(results.empty());
  // A runner destroyed while waiting leaves the registry and never calls back.
  runner.reset();
  EXPECT_EQ(WaitingWebSignIns::count(), 0u);
  while (!launcher->pending.empty()) launcher->answer(false);
  EXPECT_FALSE(WaitingWebSignIns::deliver(kReturn));
  EXPECT_TRUE(settle().empty());
}

}  // namespace
}  // namespace tarvo
