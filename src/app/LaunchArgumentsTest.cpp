/*
 * Runs takeURLArguments on a command line built in one string, then checks the returned URLs, the
 * shortened argv and the bytes left in the block.
 */
#include "app/LaunchArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo {
namespace {

TEST(LaunchArguments, URLsLeaveTheCommandLineAndItsMemory) {
  // Laid out as the kernel lays out a command line: one block, each argument ending in a NUL.
  const std::vector<std::string> given = {"tarvo-ai", "tarvoai://auth/?refreshToken=r&accessToken=a",
                                          "--bus-activated", "", "tarvoai://auth/?code=c"};
  std::string block;
  for (const auto& argument : given) block += argument + '\0';
  std::vector<char*> argv;
  // Steps from one NUL to the next. An empty argument is a lone NUL of length 0 and still gets its
  // own pointer.
  for (std::size_t at = 0; at < block.size(); at += std::char_traits<char>::length(&block[at]) + 1)
    argv.push_back(&block[at]);
  argv.push_back(nullptr);
  int argc = static_cast<int>(argv.size()) - 1;

  EXPECT_EQ(
      takeURLArguments(argc, argv.data()),
      (std::vector<std::string>{"tarvoai://auth/?refreshToken=r&accessToken=a", "tarvoai://auth/?code=c"}));
  // Five arguments less two URLs; the empty one is kept.
  ASSERT_EQ(argc, 3);
  EXPECT_EQ(std::string(argv[0]), "tarvo-ai");
  EXPECT_EQ(std::string(argv[1]), "--bus-activated");
  EXPECT_EQ(std::string(argv[2]), "");
  EXPECT_EQ(argv[3], nullptr);
  // Searches the whole block, because argv no longer leads to the places where the URLs were.
  EXPECT_EQ(block.find("tarvoai"), std::string::npos);
  EXPECT_EQ(block.find("Token"), std::string::npos);
  EXPECT_NE(block.find("--bus-activated"), std::string::npos);
}

}  // namespace
}  // namespace tarvo
