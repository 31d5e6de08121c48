/*
 * Checks the order of asking, the notices when nobody accepts, and changes made to the list from
 * inside a callback. The list is shared by the whole process, so each test removes what it added;
 * a leftover entry could answer in a later test and upset its count.
 */
#include "platform/webauth/WaitingWebSignIns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo {
namespace {

TEST(WaitingWebSignIns, OffersNewestFirstUntilOneTakesIt) {
  std::vector<std::string> asked;
  const auto older = WaitingWebSignIns::add([&](const std::string& url) {
    asked.push_back("older " + url);
    return true;
  });
  std::uint64_t newer = 0;
  newer = WaitingWebSignIns::add([&](const std::string& url) {
    asked.push_back("newer " + url);
    return url == "mine";
  });
  EXPECT_TRUE(WaitingWebSignIns::deliver("mine"));
  EXPECT_TRUE(WaitingWebSignIns::deliver("other"));
  // The newer one takes "mine", so the older one is asked only about "other", which the newer one
  // declines.
  EXPECT_EQ(asked, (std::vector<std::string>{"newer mine", "newer other", "older other"}));

  WaitingWebSignIns::remove(older);
  WaitingWebSignIns::remove(newer);
  EXPECT_FALSE(WaitingWebSignIns::deliver("mine"));
  EXPECT_EQ(WaitingWebSignIns::count(), 0u);
}

TEST(WaitingWebSignIns, ASignInRemovedDuringADeliveryIsNotAsked) {
  bool olderAsked = false;
  std::uint64_t fresh = 0;
  const auto older = WaitingWebSignIns::add([&](const std::string&) { return olderAsked = true; });
  // Declared before the lambda so that it can be captured by reference; the lambda runs only after
  // add has returned the ticket.
  std::uint64_t newer = 0;
  newer = WaitingWebSignIns::add([&](const std::string&) {
    // Finishing here: its owner ends the other sign-in and starts a fresh one.
    WaitingWebSignIns::remove(newer);
    WaitingWebSignIns::remove(older);
    fresh = WaitingWebSignIns::add([](const std::string&) { return true; });
    return false;
  });
  // The fresh one would accept, but it joined after deliver took its snapshot, so the next
  // delivery is the first to ask it.
  EXPECT_FALSE(WaitingWebSignIns::deliver("x"));
  EXPECT_FALSE(olderAsked);
  EXPECT_EQ(WaitingWebSignIns::count(), 1u);
  EXPECT_TRUE(WaitingWebSignIns::deliver("x"));
  WaitingWebSignIns::remove(fresh);
}

TEST(WaitingWebSignIns, AURLNoneTakesIsToldToEachOneStillWaiting) {
  std::vector<std::string> told;
  std::uint64_t older = 0;
  older = WaitingWebSignIns::add([](const std::string& url) { return url == "older's"; },
                                 [&](const std::string& url) { told.push_back("older " + url); });
  const auto newer = WaitingWebSignIns::add([](const std::string&) { return false; },
                                            [&](const std::string& url) {
                                              told.push_back("newer " + url);
                                              WaitingWebSignIns::remove(older);
                                            });
  // Added without an untaken handler: deliver must skip it, since calling an empty std::function
  // throws.
  const auto silent = WaitingWebSignIns::add([](const std::string&) { return false; });
  // The older one takes this after the two newer ones decline, and a URL that was taken is
  // reported to nobody.
  EXPECT_TRUE(WaitingWebSignIns::deliver("older's"));
  EXPECT_TRUE(told.empty());
  EXPECT_FALSE(WaitingWebSignIns::deliver("nobody's"));
  // The newer one ended the older one while being told: the older one is not told any more.
  EXPECT_EQ(told, std::vector<std::string>{"newer nobody's"});
  WaitingWebSignIns::remove(newer);
  WaitingWebSignIns::remove(silent);
}

}  // namespace
}  // namespace tarvo
