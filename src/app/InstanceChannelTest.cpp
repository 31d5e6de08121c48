#include "app/InstanceChannel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo {
namespace {

using Request = InstanceChannel::Request;

TEST(InstanceChannelTest, RequestsRoundTrip) {
  for (const Request& request : {Request{true, {}}, Request{false, {"tarvoai://auth?code=abc", "x://y"}},
                                 Request{true, {"tarvoai://auth?error=e"}}}) {
    EXPECT_EQ(InstanceChannel::decode(InstanceChannel::encode(request)), request);
  }
}

TEST(InstanceChannelTest, MalformedMessagesAreRefused) {
  for (const std::string& text :
       std::vector<std::string>{"", "reopen\n", "open \nend\n", "hello\nend\n", "reopen\nend\nmore\n",
                                "open " + std::string(InstanceChannel::kMaxURLBytes + 1, 'a') + "\nend\n"}) {
    EXPECT_FALSE(InstanceChannel::decode(text)) << text.substr(0, 20);
  }
}

}  // namespace
}  // namespace tarvo
