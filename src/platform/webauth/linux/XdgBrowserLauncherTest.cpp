#include "platform/webauth/linux/XdgBrowserLauncher.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/executor/linux/QtTestLoop.h"

namespace tarvo {
namespace {

using Commands = std::vector<std::vector<std::string>>;

std::optional<bool> launch(const Commands& commands, int waitMs = XdgBrowserLauncher::kWaitMs) {
  testing::ensureCoreApplication();
  std::optional<bool> launched;
  int calls = 0;
  XdgBrowserLauncher(commands, waitMs).open("https://relay.example.com/start", [&](bool ok) {
    launched = ok;
    ++calls;
  });
  if (!testing::pumpUntil([&] { return launched.has_value(); })) return std::nullopt;
  EXPECT_EQ(calls, 1);
  return launched;
}

TEST(XdgBrowserLauncher, TheOpenersExitStatusDecides) {
  const std::string missing = "/nonexistent/tarvo-opener";
  struct Case {
    Commands commands;
    bool launched;
  };
  const std::vector<Case> cases = {
      {{{"true"}}, true},
      {{{"false"}}, false},
      {{{missing}, {"true"}}, true},  // the next opener when one is not installed
      {{{missing}}, false},
      {{{"false"}, {"true"}}, false},  // an opener that ran and failed is the answer
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(launch(c.commands), c.launched) << c.commands.size();
}

TEST(XdgBrowserLauncher, AnOpenerThatKeepsRunningCountsAsLaunched) {
  // The URL lands in the script's $1, which it does not read.
  EXPECT_EQ(launch({{"sh", "-c", "sleep 5", "opener"}}, 1), true);
}

}  // namespace
}  // namespace tarvo
