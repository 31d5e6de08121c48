/*
 * Tests the mirror with hand-driven threads: worker jobs collect in `pendingWork` until a test
 * calls them, and their results land when the manual executor is drained. That leaves each moment
 * between the two open to checks.
 */
#include "ui/home/AccountMirror.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "support/ManualExecutor.h"

namespace tarvo {
namespace {

// Loads land on the GUI executor the mirror is handed; there is no default one.
static_assert(!std::is_constructible_v<AccountMirror, AccountMirror::Load, std::function<bool()>,
                                       AccountMirror::RunOffMain>);

TEST(AccountMirror, OneLoadAtATimeAndQueuedCompletionsShareOneMore) {
  ManualExecutor main;
  std::vector<std::function<void()>> pendingWork;
  int loads = 0;
  AccountMirror mirror(
      [&] {
        ++loads;
        Session s;
        s.email = "ana@example.com";
        return SessionLoad::signedIn(s);
      },
      [] { return false; }, main,
      [&](std::function<void()> work) { pendingWork.push_back(std::move(work)); });
  std::vector<std::string> order;
  mirror.refresh([&] { order.push_back("first"); });
  mirror.refresh([&] { order.push_back("second"); });
  mirror.refresh([&] { order.push_back("third"); });
  // Three calls, one load: the second and third only joined the queue.
  ASSERT_EQ(pendingWork.size(), 1u);
  // A sign-out during the load wins over the load's result.
  mirror.state = AccountState::signedOut();
  ++mirror.generation;
  pendingWork[0]();
  main.drain();
  // The first completion runs although its result was dropped. Landing then started the load for
  // the two queued ones, hence a second job.
  EXPECT_EQ(order, (std::vector<std::string>{"first"}));
  EXPECT_EQ(mirror.state, AccountState::signedOut());
  ASSERT_EQ(pendingWork.size(), 2u);
  pendingWork[1]();
  main.drain();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(loads, 2);
  // This load began after the generation was raised, so its result counts.
  EXPECT_EQ(mirror.state, AccountState::signedIn("ana@example.com"));
  EXPECT_FALSE(mirror.inFlight());
}

TEST(AccountMirror, ALoadThatLandsAfterTheMirrorIsGonePublishesNothing) {
  ManualExecutor main;
  std::vector<std::function<void()>> pendingWork;
  bool completed = false;
  auto mirror = std::make_unique<AccountMirror>(
      [] { return SessionLoad::signedOut(); }, [] { return false; }, main,
      [&](std::function<void()> work) { pendingWork.push_back(std::move(work)); });
  mirror->refresh([&] { completed = true; });
  // Gone with the load still waiting; it runs all the same, and only its landing is discarded.
  mirror.reset();
  pendingWork[0]();
  main.drain();
  EXPECT_FALSE(completed);
}

}  // namespace
}  // namespace tarvo
