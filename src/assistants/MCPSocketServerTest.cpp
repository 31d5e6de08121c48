/*
 * Drives a real server over Unix sockets in a temporary home folder and checks file modes, start
 * errors, line cutting, size limits and shutdown from the client's side. The fixture points HOME
 * at that folder and gives its servers a handler that shares one HandlerState with the test. To
 * catch a connection thread in the middle of a request, a test sends "slow", waits on slowStarted,
 * changes something and then sets release. Both are one-shot promises, so that cycle can run once
 * per test. Client reads are bounded, so a silent server shows up as a failure and not as a hang.
 */
#include "assistants/MCPSocketServer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "support/Fd.h"
#include "support/Paths.h"
#include "support/testing/LineSource.h"
#include "support/testing/TempDir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Upper bound of every wait on the server; generous for sanitizer builds on a busy machine.
constexpr auto kBound = std::chrono::seconds(20);

fd::UniqueFd connectTo(const std::string& path) {
  fd::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.data(), std::min(path.size(), sizeof a.sun_path - 1));
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
  return socket;
}

class Client {
 public:
  explicit Client(const std::string& path) : fd_(connectTo(path)) {}
  bool connected() const { return fd_.valid(); }
  void send(std::string_view bytes) { fd::writeAll(fd_.get(), bytes, fd::WriteVia::sendNoSignal); }
  // The next reply line; none at the end of the connection or when the bound passes.
  std::optional<std::string> readLine() { return lines_.readLine(); }
  // True when the server closed the connection with nothing more to read.
  bool atEnd() { return lines_.atEnd(); }
  // lines_ took the descriptor number at construction, so nothing may be read through this client
  // afterwards.
  void close() { fd_.reset(); }

 private:
  // Must stay declared before lines_, whose initialiser reads the descriptor from it.
  fd::UniqueFd fd_;
  tarvo::testing::LineSource lines_{fd_.get(), kBound};
};

// Shared with the server's threads, which may outlive a test's locals.
struct HandlerState {
  std::atomic<int> calls{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // A second "slow" line in one test would make set_value throw inside the handler, and the server
  // would then send no answer.
  std::promise<void> slowStarted;
};

// "none" gets no reply, "slow" waits until released, long lines are answered with their length,
// anything else is echoed.
MCPSocketServer::Handler echoHandler(std::shared_ptr<HandlerState> state) {
  // Captured by value: the handler keeps the state alive, even on a connection thread that stop
  // gave up waiting for.
  return [state](const std::string& line) -> std::optional<std::string> {
    ++state->calls;
    if (line == "none") return std::nullopt;
    if (line == "slow") {
      state->slowStarted.set_value();
      state->released.wait();
      return "late";
    }
    // Keeps the reply to a huge line small: 1048576 bytes come back as the 14 characters
    // "length:1048576".
    if (line.size() > 100) return "length:" + std::to_string(line.size());
    return "reply:" + line;
  };
}

class MCPSocketServerTest : public ::testing::Test {
 protected:
  testing::TempDir temp_{"tsrv"};  // short: the socket path must fit sun_path

  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    home_ = temp_.path().string();
    if (const char* h = std::getenv("HOME")) oldHome_ = h;
    ::setenv("HOME", home_.c_str(), 1);
    // The last folder, Tarvo, is not made here: start creates one missing level itself, and the
    // mode test relies on that.
    fs::create_directories(home_ + "/Library/Application Support");
    path_ = paths::homePath("Library/Application Support/Tarvo/mcp.sock").string();
  }
  void TearDown() override {
    if (oldHome_) ::setenv("HOME", oldHome_->c_str(), 1);
  }
  std::unique_ptr<MCPSocketServer> makeServer(const std::string& path) {
    return std::make_unique<MCPSocketServer>(path, echoHandler(state_));
  }
  static unsigned permissionBits(const std::string& path) {
    struct stat st {};
    // 01000 lies outside the 0777 mask, so a failed stat can never equal an expected mode.
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
  }

  std::string home_;
  std::optional<std::string> oldHome_;
  std::string path_;
  std::shared_ptr<HandlerState> state_ = std::make_shared<HandlerState>();
};

class SocketModeTest : public MCPSocketServerTest, public ::testing::WithParamInterface<mode_t> {};

TEST_P(SocketModeTest, SocketIs0600InA0700FolderWhateverTheMask) {
  // The mask belongs to the whole process, so it is changed only around start. The second umask
  // call puts the old one back and returns the one start left behind, before an assertion can
  // leave the test early.
  const mode_t previous = ::umask(GetParam());
  auto server = makeServer(path_);
  const auto started = server->start();
  const mode_t after = ::umask(previous);
  ASSERT_TRUE(started.has_value());
  EXPECT_EQ(after, GetParam()) << "the process mask is left alone";
  EXPECT_EQ(permissionBits(path_), 0600u);
  EXPECT_EQ(permissionBits(fs::path(path_).parent_path()), 0700u);
  Client client(path_);
  ASSERT_TRUE(client.connected());
  client.send("hi\n");
  EXPECT_EQ(client.readLine(), "reply:hi");
}

// 0177 alone already yields 0600 for a socket file, while 0777 strips every bit, so both modes
// then come from the server's chmod calls.
INSTANTIATE_TEST_SUITE_P(Masks, SocketModeTest, ::testing::Values(0000, 0022, 0077, 0177, 0777));

TEST_F(MCPSocketServerTest, ExistingFolderKeepsItsModeAndSecondStartChangesNothing) {
  fs::create_directory(fs::path(path_).parent_path());
  ::chmod(fs::path(path_).parent_path().c_str(), 0750);
  auto server = makeServer(path_);
  ASSERT_TRUE(server->start().has_value());
  EXPECT_EQ(permissionBits(fs::path(path_).parent_path()), 0750u);
  // start sees that it is running before it probes the path; the probe would otherwise reach this
  // same server and report alreadyRunning.
  EXPECT_TRUE(server->start().has_value());
  EXPECT_TRUE(server->isRunning());
  Client client(path_);
  client.send("x\n");
  EXPECT_EQ(client.readLine(), "reply:x");
}

TEST_F(MCPSocketServerTest, FolderProblemsAreDirectoryUnavailable) {
  const MCPSocketError unavailable{MCPSocketError::Kind::directoryUnavailable};
  // Two levels are missing and mkdir makes only the last, so it fails with ENOENT.
  auto deeper = makeServer(home_ + "/missing/folder/mcp.sock");
  EXPECT_EQ(deeper->start().error(), unavailable);
  { std::ofstream(home_ + "/file") << "x"; }
  auto underFile = makeServer(home_ + "/file/mcp.sock");
  EXPECT_EQ(underFile->start().error(), unavailable);
  EXPECT_FALSE(underFile->isRunning());
}

TEST_F(MCPSocketServerTest, PathOf103BytesWorksAnd104BytesIsTooLong) {
  // One byte is the slash: with a home_ of 20 bytes, 82 letters follow and 20 + 1 + 82 = 103.
  // home_ must be shorter than 103 bytes, or the unsigned subtraction wraps.
  const std::string at103 = home_ + "/" + std::string(103 - home_.size() - 1, 'p');
  ASSERT_EQ(at103.size(), 103u);
  auto server = makeServer(at103);
  ASSERT_TRUE(server->start().has_value());
  Client client(at103);
  client.send("x\n");
  EXPECT_EQ(client.readLine(), "reply:x");

  const MCPSocketError tooLong{MCPSocketError::Kind::pathTooLong};
  const std::string at104 = at103 + "q";
  // Nothing exists at this path, so the stale-socket step returns early and start's own
  // fillAddress refuses the length. Once a file is there, the same refusal comes earlier, from the
  // probe.
  EXPECT_EQ(makeServer(at104)->start().error(), tooLong) << "from the address step";
  { std::ofstream(at104) << "x"; }
  EXPECT_EQ(makeServer(at104)->start().error(), tooLong) << "from the stale-socket probe";
}

// A socket file whose server is gone: bound, never listening, closed.
void leaveDeadSocket(const std::string& path) {
  // Closing a bound socket leaves its file in place, and a later connect to it gets ECONNREFUSED,
  // which is how the server recognises a dead one.
  const fd::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.data(), path.size());
  ASSERT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
}

TEST_F(MCPSocketServerTest, StaleSocketIsReplaced) {
  fs::create_directory(fs::path(path_).parent_path());
  leaveDeadSocket(path_);
  auto server = makeServer(path_);
  ASSERT_TRUE(server->start().has_value());
  Client client(path_);
  client.send("fresh\n");
  EXPECT_EQ(client.readLine(), "reply:fresh");
}

TEST_F(MCPSocketServerTest, LiveSocketMeansAlreadyRunningAndIsLeftAlone) {
  auto first = makeServer(path_);
  ASSERT_TRUE(first->start().has_value());
  auto second = makeServer(path_);
  // The second server gives up before bind, and as it never ran, its destructor's stop returns
  // without unlinking the first one's file.
  EXPECT_EQ(second->start().error(), MCPSocketError{MCPSocketError::Kind::alreadyRunning});
  EXPECT_FALSE(second->isRunning());
  Client client(path_);
  client.send("still\n");
  EXPECT_EQ(client.readLine(), "reply:still");
}

TEST_F(MCPSocketServerTest, LinesAreHandledInOrderAndEmptyOrUnansweredLinesWriteNothing) {
  auto server = makeServer(path_);
  ASSERT_TRUE(server->start().has_value());
  Client client(path_);
  client.send("one\ntwo\n\n\nnone\nthree\r\n");
  EXPECT_EQ(client.readLine(), "reply:one");
  EXPECT_EQ(client.readLine(), "reply:two");
  EXPECT_EQ(client.readLine(), "reply:three\r") << "a CR before the LF stays in the line";
  // The six lines are one, two, two empty ones, none and three; the empty ones never reach the
  // handler, so 4 remain.
  EXPECT_EQ(state_->calls.load(), 4);
}

TEST_F(MCPSocketServerTest, ConnectionsAreServedSideBySide) {
  auto server = makeServer(path_);
  ASSERT_TRUE(server->start().has_value());
  Client a(path_);
  Client b(path_);
  a.send("slow\n");
  ASSERT_EQ(state_->slowStarted.get_future().wait_for(kBound), std::future_status::ready);
  b.send("quick\n");
  EXPECT_EQ(b.readLine(), "reply:quick");
  state_->release.set_value();
  EXPECT_EQ(a.readLine(), "late");
}

TEST_F(MCPSocketServerTest, AcceptFailuresDoNotStopTheServer) {
  auto server = makeServer(path_);
  ASSERT_TRUE(server->start().has_value());
  // Made before the limit drops, since connect itself needs no new descriptor.
  const fd::UniqueFd owned(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(owned);
  const int client = owned.get();
  // With the lowest free descriptor number as the limit, no descriptor can be made: every accept
  // fails with EMFILE while the connection waits in the queue.
  int lowestFree = -1;
  {
    // dup returns the lowest free number and the end of the scope frees it again. If 0 to 8 are
    // taken it gives 9, and a limit of 9 allows only 0 to 8.
    const fd::UniqueFd probe(::dup(0));
    ASSERT_TRUE(probe);
    lowestFree = probe.get();
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path_.data(), path_.size());
  // A Unix stream connect succeeds once it is queued at the listener, without an accept. The
  // result is checked only after the limit is restored, so a failure here cannot leave later tests
  // without descriptors.
  const int connected = ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // Gives the accept thread time to meet the failure; nothing is asserted about it. Nothing else
  // may start or end a thread meanwhile: the sanitizers' checks need descriptors too.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_EQ(connected, 0);
  ASSERT_EQ(::send(client, "ok\n", 3, MSG_NOSIGNAL), 3);
  pollfd p{client, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 20000), 1);
  char reply[16] = {};
  EXPECT_EQ(
      std::string(reply, static_cast<std::size_t>(std::max<ssize_t>(0, ::read(client, reply, sizeof reply)))),
      "reply:ok\n");
}

TEST_F(MCPSocketServerTest, LineOfExactlyOneMebibyteIsKept) {
  auto server = makeServer(path_);
  ASSERT_TRUE(server->start().has_value());
  Client client(path_);
  // The size check runs after each read and closes only above the limit, so exactly 1048576
  // pending bytes pass. Sending the LF separately lets that check happen with no LF in the buffer
  // yet.
  client.send(std::string(MCPSocketServer::kMaxPendingBytes, 'a'));
  client.send("\n");
  EXPECT_EQ(client.readLine(), "length:1048576");
}

TEST_F(MCPSocketServerTest, OneByteMoreWithoutLineFeedClosesTheConnection) {
  auto server = makeServer(path_);
  ASSERT_TRUE(server->start().has_value());
  Client client(path_);
  client.send(std::string(MCPSocketServer::kMaxPendingBytes + 1, 'a'));
  EXPECT_TRUE(client.atEnd());
  EXPECT_EQ(state_->calls.load(), 0);
  Client next(path_);
  next.send("after\n");
  EXPECT_EQ(next.readLine(), "reply:after") << "only that connection ended";
}

TEST_F(MCPSocketServerTest, UnterminatedLineIsNeverHandled) {
  auto server = makeServer(path_);
  ASSERT_TRUE(server->start().has_value());
  {
    Client client(path_);
    client.send("partial");
  }
  server->stop();  // waits for the connection's thread
  EXPECT_EQ(state_->calls.load(), 0);
}

TEST_F(MCPSocketServerTest, StopEndsConnectionsAndRemovesTheSocketFile) {
  auto server = makeServer(path_);
  ASSERT_TRUE(server->start().has_value());
  Client client(path_);
  client.send("x\n");
  ASSERT_EQ(client.readLine(), "reply:x");
  server->stop();
  EXPECT_FALSE(server->isRunning());
  EXPECT_FALSE(fs::exists(fs::symlink_status(path_)));
  EXPECT_TRUE(client.atEnd());
  EXPECT_FALSE(connectTo(path_));
  server->stop();  // a second stop does nothing
}

TEST_F(MCPSocketServerTest, StopDuringASlowHandlerReturnsWithTheFileGone) {
  auto server = makeServer(path_);
  ASSERT_TRUE(server->start().has_value());
  Client client(path_);
  client.send("slow\n");
  ASSERT_EQ(state_->slowStarted.get_future().wait_for(kBound), std::future_status::ready);
  server->stop();  // bounded: gives up on the busy connection thread
  EXPECT_FALSE(fs::exists(fs::symlink_status(path_)));
  EXPECT_FALSE(server->isRunning());
  // The handler's "late" can no longer be written, as stop has shut the socket down, so the client
  // sees the end with no reply before it. The thread holds its own reference to the server's
  // shared state and may finish after stop.
  state_->release.set_value();
  EXPECT_TRUE(client.atEnd());
}

// The server's connection threads still alive in this process.
int connectionThreads() {
  int count = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    // A thread may end between the listing and this read, which then fails and skips it. The name
    // has 14 characters, within the 15 Linux keeps.
    if (std::getline(comm, name) && name == "mcp-connection") ++count;
  }
  return count;
}

enum class Ending { serverStopped, clientGone };

class LinesAfterTheEndTest : public MCPSocketServerTest, public ::testing::WithParamInterface<Ending> {};

// Lines that arrived together with one still in the handler are dropped once the connection has
// ended meanwhile: nothing is carried out for a stopped server or for a client that has gone.
TEST_P(LinesAfterTheEndTest, AreNeverHandled) {
  auto server = makeServer(path_);
  ASSERT_TRUE(server->start().has_value());
  Client client(path_);
  client.send("slow\nsecond\nthird\n");
  ASSERT_EQ(state_->slowStarted.get_future().wait_for(kBound), std::future_status::ready);
  std::thread stopper;
  if (GetParam() == Ending::serverStopped) {
    // stop waits for the connection thread, which waits for release, so it needs a thread of its
    // own. release must come only after isRunning turns false, or "second" could still be handled.
    stopper = std::thread([&] { server->stop(); });
    const auto deadline = Clock::now() + kBound;
    while (server->isRunning() && Clock::now() < deadline) std::this_thread::yield();
  } else {
    // The server notices this when writing "late" fails, and leaves its loop before "second".
    client.close();
  }
  state_->release.set_value();
  const auto deadline = Clock::now() + kBound;
  // Waits for the thread to end, not just for release, so that a wrongly handled line would
  // already be counted below.
  while (connectionThreads() > 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (stopper.joinable()) stopper.join();
  EXPECT_EQ(connectionThreads(), 0);
  EXPECT_EQ(state_->calls.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Endings, LinesAfterTheEndTest,
                         ::testing::Values(Ending::serverStopped, Ending::clientGone), [](const auto& info) {
                           // These become part of the test names, so they must be unique and
                           // alphanumeric.
                           return info.param == Ending::serverStopped ? "serverStopped" : "clientGone";
                         });

TEST_F(MCPSocketServerTest, DeadSocketProbeRemovesOnlyARefusingSocketOfThisUser) {
  fs::create_directory(fs::path(path_).parent_path());
  const std::string dead = home_ + "/dead.sock";
  leaveDeadSocket(dead);
  // The owner check comes before any connect, so the file survives although its socket is dead.
  EXPECT_FALSE(MCPSocketServer::removeDeadSocket(dead, ::getuid() + 1)) << "another user's socket";
  EXPECT_TRUE(fs::exists(fs::symlink_status(dead)));
  EXPECT_TRUE(MCPSocketServer::removeDeadSocket(dead, ::getuid()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dead)));

  const std::string plain = home_ + "/plain.sock";
  { std::ofstream(plain) << "x"; }
  EXPECT_FALSE(MCPSocketServer::removeDeadSocket(plain, ::getuid()));
  EXPECT_TRUE(fs::exists(plain));

  auto server = makeServer(path_);
  ASSERT_TRUE(server->start().has_value());
  // The connect succeeds here, and only ECONNREFUSED leads to removal.
  EXPECT_FALSE(MCPSocketServer::removeDeadSocket(path_, ::getuid())) << "a live server";
  EXPECT_TRUE(fs::exists(fs::symlink_status(path_)));
  EXPECT_FALSE(MCPSocketServer::removeDeadSocket(home_ + "/absent.sock", ::getuid()));
}

}  // namespace
}  // namespace tarvo
