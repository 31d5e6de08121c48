/*
 * Drives the service's slots directly, with no bus and without start, and collects the requests it
 * hands out. The cases cover the path derived from the bus name, the launch flag, the URL filter
 * and the URL limit.
 */
#include "app/DesktopApplicationService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo {
namespace {

using Request = InstanceChannel::Request;

TEST(DesktopApplicationService, ObjectPathFollowsTheBusName) {
  EXPECT_EQ(DesktopApplicationService::objectPath("com.tarvoai.mac"), "/com/tarvoai/mac");
  EXPECT_EQ(DesktopApplicationService::objectPath("org.example.Foo-Viewer"), "/org/example/Foo_Viewer");
}

TEST(DesktopApplicationService, CallsBecomeTheSecondStartsRequests) {
  for (bool launchedByBus : {false, true}) {
    std::vector<Request> requests;
    DesktopApplicationService service([&](const Request& r) { requests.push_back(r); }, launchedByBus);
    service.Activate({});
    // Of the four URIs only the first passes: the others are empty, hold a newline or are one byte
    // over the limit.
    service.Open({"tarvoai://auth?error=x", "", "bad\nline", QString(InstanceChannel::kMaxURLBytes + 1, 'a')},
                 {});
    service.Activate({});
    // The launch's own Activate opens nothing; every later one is a re-open.
    std::vector<Request> expected = {Request{false, {"tarvoai://auth?error=x"}}, Request{true, {}}};
    // Without a bus launch the first Activate counts too, which gives three requests instead of
    // two.
    if (!launchedByBus) expected.insert(expected.begin(), Request{true, {}});
    EXPECT_EQ(requests, expected) << launchedByBus;
  }
}

TEST(DesktopApplicationService, OpenTakesAtMostAsManyURLsAsASecondStart) {
  std::vector<Request> requests;
  DesktopApplicationService service([&](const Request& r) { requests.push_back(r); }, true);
  QStringList many;
  for (std::size_t i = 0; i < InstanceChannel::kMaxURLs + 3; ++i) many << QStringLiteral("x://%1").arg(i);
  service.Open(many, {});
  service.Open({""}, {});  // nothing usable: no request
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].urls.size(), InstanceChannel::kMaxURLs);
  // The URLs are numbered from 0, so ending on kMaxURLs - 1 shows that the first ones were kept
  // and the extra three dropped.
  EXPECT_EQ(requests[0].urls.back(), "x://" + std::to_string(InstanceChannel::kMaxURLs - 1));
  // After a bus launch's first call, Activate is a re-open.
  service.Activate({});
  EXPECT_EQ(requests.size(), 2u);
}

}  // namespace
}  // namespace tarvo
