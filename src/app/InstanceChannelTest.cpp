/*
 * Tests the request's wire form and what listen does with a socket file it finds. The first two
 * tests run encode and decode on strings alone. The socket tests use raw Unix sockets to stage a
 * live or a dead instance in a temporary folder, then start a channel on the same path and check
 * who holds it.
 */
#include "app/InstanceChannel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/executor/linux/QtTestLoop.h"
#include "support/testing/TempDir.h"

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
  // In order: no lines, no end line, an open line without a URL, an unknown line, bytes after the
  // end line, and a URL of 8193 bytes, one over the limit.
  for (const std::string& text :
       std::vector<std::string>{"", "reopen\n", "open \nend\n", "hello\nend\n", "reopen\nend\nmore\n",
                                "open " + std::string(InstanceChannel::kMaxURLBytes + 1, 'a') + "\nend\n"}) {
    EXPECT_FALSE(InstanceChannel::decode(text)) << text.substr(0, 20);
  }
}

namespace fs = std::filesystem;

sockaddr_un addressOf(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds, so the zeroed last byte still ends the
  // string; a longer path is cut.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// A bound Unix socket at `path`: listening (a running instance too busy to accept) or closed right
// away (the file a crashed instance left behind).
int bindSocket(const fs::path& path, bool listening) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = addressOf(path);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      (listening && ::listen(fd, 4) != 0)) {
    ::close(fd);
    return -1;
  }
  // The caller owns this descriptor and has to close it.
  if (listening) return fd;
  ::close(fd);
  // Closing leaves the file on disk. The 0 only reports success here; it is not a descriptor to
  // close.
  return 0;
}

// Whether a client's connect reaches a listener: a stale socket file refuses it.
bool connects(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = addressOf(path);
  // The kernel completes a connect to a listening socket before anyone accepts it, so no event
  // loop has to run.
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

ino_t inode(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class InstanceSocketTest : public ::testing::Test {
 protected:
  testing::TempDir temp_{"tarvo-instance"};

  void SetUp() override {
    testing::ensureCoreApplication();
    ASSERT_TRUE(temp_.ok());
    folder_ = temp_.path();
    path_ = folder_ / "instance" / "app.sock";
    // bindSocket needs the folder before listen has had a chance to make it.
    fs::create_directories(path_.parent_path());
  }
  fs::path folder_;
  fs::path path_;
};

TEST_F(InstanceSocketTest, ALiveInstanceThatDoesNotAnswerKeepsItsSocket) {
  const int live = bindSocket(path_, true);
  ASSERT_GE(live, 0);
  const ino_t before = inode(path_);
  {
    // Scoped so that the destructor has run too before the inodes are compared.
    InstanceChannel second;
    EXPECT_EQ(second.listen([](const Request&) {}, path_), InstanceChannel::ListenOutcome::anotherInstance);
  }
  EXPECT_EQ(inode(path_), before) << "the running instance's socket file is left in place";
  ::close(live);
}

TEST_F(InstanceSocketTest, ASocketNobodyListensOnIsReplaced) {
  ASSERT_EQ(bindSocket(path_, false), 0);
  ASSERT_FALSE(connects(path_));
  InstanceChannel channel;
  EXPECT_EQ(channel.listen([](const Request&) {}, path_), InstanceChannel::ListenOutcome::listening);
  // Not the inode number: the file system may give the new socket the number the stale one freed.
  EXPECT_TRUE(connects(path_)) << "a later start reaches the new socket";
}

}  // namespace
}  // namespace tarvo
