// Runs the real tarvo-mcp against a small socket server that the test drives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include "support/Fd.h"
#include "support/testing/LineSource.h"
#include "support/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Upper bound of every wait on the bridge; generous for sanitizer builds on a busy machine.
constexpr auto kBound = std::chrono::seconds(20);

// Without the build folder variable, the program is expected beside this test's own executable,
// whatever the working directory is.
std::string bridgePath() {
  if (const char* dir = std::getenv("TARVO_BUILD_DIR"); dir != nullptr && dir[0] != '\0') {
    return std::string(dir) + "/bin/tarvo-mcp";
  }
  return (fs::read_symlink("/proc/self/exe").parent_path() / "tarvo-mcp").string();
}

// Never negative, because poll takes a negative timeout as "wait forever".
int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool waitReadable(int fd, Clock::time_point deadline) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    // The time left is worked out again on each round, so repeated signals cannot stretch the wait
    // past the deadline.
    const int r = ::poll(&p, 1, remainingMs(deadline));
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

using tarvo::testing::LineSource;

// The application's side of the socket, reduced to what the bridge needs.
class TestSocketServer {
 public:
  // Failures are only kept in ok_, so a test asserts listening() before it goes on. Once listen
  // succeeds, the bridge can connect even before accept() is called.
  explicit TestSocketServer(const std::string& path) {
    fd_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.data(), path.size());
    ok_ = fd_ && path.size() < sizeof a.sun_path &&
          ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_.get(), 8) == 0;
  }
  ~TestSocketServer() { closeConnection(); }
  bool listening() const { return ok_; }
  // Waits for the bridge to connect.
  bool accept() {
    // A listening socket turns readable when a connection is pending, which puts a bound on the
    // accept that follows.
    if (!waitReadable(fd_.get(), Clock::now() + kBound)) return false;
    conn_.reset(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (conn_) lines_.emplace(conn_.get());
    return conn_.valid();
  }
  // Valid only after accept() has succeeded, since that is what fills lines_.
  LineSource& lines() { return *lines_; }
  void send(std::string_view bytes) {
    // A bridge that has already gone must not end the test process with SIGPIPE.
    tarvo::fd::writeAll(conn_.get(), bytes, tarvo::fd::WriteVia::sendNoSignal);
  }
  void closeConnection() { conn_.reset(); }

 private:
  tarvo::fd::UniqueFd fd_;
  tarvo::fd::UniqueFd conn_;
  bool ok_ = false;
  std::optional<LineSource> lines_;
};

// Seccomp filter that fails socket(2) with EACCES, so that the bridge cannot create its socket.
void denySocketCreation() {
  // Loads the system call number and compares it with socket: on a match it falls through to the
  // EACCES return, otherwise it skips one instruction to the allow return.
  static sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  // The filter survives execve, so setting it in the forked child is enough to reach the bridge.
  // An unprivileged process may install one only after setting no-new-privileges.
  static sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
}

// Owns one tarvo-mcp process and the test's ends of its three standard streams. The usual course
// is write, read, closeStdin, exitStatus; a process that was not reaped by then is killed by the
// destructor.
class Bridge {
 public:
  // Starts tarvo-mcp with exactly `env` (plus the sanitizer settings of this process).
  Bridge(std::vector<std::string> env, bool denySockets = false) {
    // PATH is passed on as well. Nothing else of this process's environment reaches the child, so
    // the machine's own token or socket variables cannot change a result.
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "PATH"}) {
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    }
    // Built only after the last entry was added to `env`: the pointers lead into its strings, and
    // growth would move them.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = bridgePath();
    char* argv[] = {exe.data(), nullptr};

    // Close-on-exec removes the child's spare pipe ends at execve, while the dup2 copies stay
    // open. Otherwise the child would itself hold the write end of its standard input and never
    // see it close.
    int in[2], out[2], err[2];
    // On failure pid_ stays -1, which started() reports.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    // The arguments and the environment are ready before the fork, so the child need not allocate
    // memory between fork and execve.
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      // Set last, just before execve, so that it affects the bridge and not the test process.
      if (denySockets) denySocketCreation();
      ::execve(exe.c_str(), argv, envp.data());
      ::_exit(127);
    }
    // The child's ends, closed here once it has its copies.
    const tarvo::fd::UniqueFd childIn(in[0]), childOut(out[1]), childErr(err[1]);
    stdin_.reset(in[1]);
    // The line sources read from these descriptors; the UniqueFd members beside them do the
    // closing.
    stdout_.emplace(out[0]);
    stdoutFd_.reset(out[0]);
    stderr_.emplace(err[0]);
    stderrFd_.reset(err[0]);
  }
  ~Bridge() {
    // Skipped once the status is known: the process has been reaped, and its id may already belong
    // to another one.
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  // Blocks while the pipe is full, so text larger than the pipe needs a thread of its own when the
  // bridge may itself be waiting for the server to read.
  void write(std::string_view bytes) { tarvo::fd::writeAll(stdin_.get(), bytes); }
  // Gives the bridge the end of its standard input.
  void closeStdin() { stdin_.reset(); }
  LineSource& out() { return *stdout_; }
  LineSource& err() { return *stderr_; }
  // Exit status, or -1 when the process did not end within the bound (it is then killed).
  int exitStatus() {
    // A process can be reaped only once, so later calls answer from the stored status.
    if (status_) return *status_;
    const auto deadline = Clock::now() + kBound;
    int st = 0;
    while (Clock::now() < deadline) {
      // waitpid has no timeout, so it is asked without blocking every 5 ms until the deadline.
      const pid_t r = ::waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        // Death by a signal gives 128 plus its number, for example 141 for SIGPIPE (13), so a
        // crash does not pass for the expected 0 or 1.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return *status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Stored so that the destructor does not signal or wait for the reaped process again.
    status_ = -1;
    return -1;
  }

 private:
  pid_t pid_ = -1;
  tarvo::fd::UniqueFd stdin_;
  tarvo::fd::UniqueFd stdoutFd_;
  tarvo::fd::UniqueFd stderrFd_;
  std::optional<LineSource> stdout_;
  std::optional<LineSource> stderr_;
  std::optional<int> status_;
};

// Gives each test an empty home of its own, so sockets from the user's real home or from other
// tests are not found.
class BridgeProcessTest : public ::testing::Test {
 protected:
  tarvo::testing::TempDir temp_{"tmcp"};  // short: socket paths below it must fit sun_path

  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    home_ = temp_.path().string();
    ASSERT_TRUE(fs::exists(bridgePath())) << bridgePath();
  }
  std::string socketAt(const std::string& relative) {
    const fs::path p = fs::path(home_) / relative;
    // bind creates the socket file but not the folders above it.
    fs::create_directories(p.parent_path());
    return p.string();
  }
  std::vector<std::string> env(std::vector<std::string> extra = {}) {
    // Present in each environment built here, so the default socket rules look below the temporary
    // home.
    extra.push_back("HOME=" + home_);
    return extra;
  }
  // A bridge connected to `server` with the token "tok".
  void startConnected(TestSocketServer& server, const std::string& path, std::optional<Bridge>& bridge) {
    ASSERT_TRUE(server.listening());
    // Built in place inside the caller's optional, because a helper that uses ASSERT macros must
    // return void.
    bridge.emplace(env({"TARVO_TOKEN=tok", "TARVO_SOCKET_PATH=" + path}));
    ASSERT_TRUE(bridge->started());
    ASSERT_TRUE(server.accept());
  }

  std::string home_;
};

TEST_F(BridgeProcessTest, StampsTheTokenOverTheClientsOwn) {
  const auto path = socketAt("s.sock");
  TestSocketServer server(path);
  std::optional<Bridge> bridge;
  startConnected(server, path, bridge);
  bridge->write(
      R"({"jsonrpc":"2.0","id":1,"method":"ping","veskToken":"forged","params":{"x":[1,{"y":"z"}]}})"
      "\n");
  const auto line = server.lines().readLine();
  ASSERT_TRUE(line.has_value());
  const auto expected = nlohmann::json::parse(
      R"({"jsonrpc":"2.0","id":1,"method":"ping","veskToken":"tok","params":{"x":[1,{"y":"z"}]}})");
  // A byte comparison works because the JSON library writes object keys in sorted order on both
  // sides.
  EXPECT_EQ(*line, expected.dump());
}

TEST_F(BridgeProcessTest, DropsLinesThatAreNotObjectsAndGoesOn) {
  const auto path = socketAt("s.sock");
  TestSocketServer server(path);
  std::optional<Bridge> bridge;
  startConnected(server, path, bridge);
  // One object around 100000 arrays, far beyond the 512 levels allowed.
  const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // This large write needs no thread: the bridge keeps reading, since dropped lines send nothing
  // that could fill the socket.
  bridge->write(
      "\n"
      "plain words\n"
      "[{\"id\":1}]\n"
      "42\n" +
      deep +
      "\n"
      "{\"id\":\"last\"}\n");
  // The first line the server sees is the last one written, so none of the five before it was
  // forwarded.
  EXPECT_EQ(server.lines().readLine(), R"({"id":"last","veskToken":"tok"})");
  bridge->closeStdin();
  EXPECT_EQ(bridge->exitStatus(), 0);
  EXPECT_EQ(bridge->out().readToEnd(), "") << "the bridge never answers by itself";
}

TEST_F(BridgeProcessTest, CarriageReturnLineFeedInputIsForwardedWithoutTheCarriageReturn) {
  const auto path = socketAt("s.sock");
  TestSocketServer server(path);
  std::optional<Bridge> bridge;
  startConnected(server, path, bridge);
  // To the JSON parser the carriage return is mere whitespace after the object, and the line is
  // written anew without it.
  bridge->write("{\"id\":2}\r\n");
  EXPECT_EQ(server.lines().readLine(), R"({"id":2,"veskToken":"tok"})");
}

TEST_F(BridgeProcessTest, LineLongerThanOneReadIsForwardedWhole) {
  const auto path = socketAt("s.sock");
  TestSocketServer server(path);
  std::optional<Bridge> bridge;
  startConnected(server, path, bridge);
  // More than a Linux pipe holds by default (65536 bytes), hence the writer thread while this one
  // reads.
  const std::string text(200000, 'q');
  std::thread writer([&] { bridge->write("{\"id\":3,\"t\":\"" + text + "\"}\n"); });
  const auto line = server.lines().readLine();
  // Joined before the ASSERT, whose early return would otherwise destroy a running thread and end
  // the program.
  writer.join();
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(nlohmann::json::parse(*line), (nlohmann::json{{"id", 3}, {"t", text}, {"veskToken", "tok"}}));
}

TEST_F(BridgeProcessTest, RequestLineOverOneMebibyteIsDroppedAndTheNextOneGoesThrough) {
  const auto path = socketAt("s.sock");
  TestSocketServer server(path);
  std::optional<Bridge> bridge;
  startConnected(server, path, bridge);
  // A JSON object the server would answer by closing the connection.
  const std::string text(3 * 1048576, 'q');
  std::thread writer([&] { bridge->write("{\"id\":4,\"t\":\"" + text + "\"}\n{\"id\":5}\n"); });
  const auto line = server.lines().readLine();
  writer.join();
  ASSERT_TRUE(line.has_value());
  // The expected line is shorter than 64 characters; the cut only keeps a failure message short
  // should the huge line arrive.
  EXPECT_EQ(line->substr(0, 64), R"({"id":5,"veskToken":"tok"})");
}

TEST_F(BridgeProcessTest, RepliesAreCopiedByteForByteAndTheSocketClosingEndsWithZero) {
  const auto path = socketAt("s.sock");
  TestSocketServer server(path);
  std::optional<Bridge> bridge;
  startConnected(server, path, bridge);
  // The space after the colon, the CR, the blank line and the unfinished last line would not all
  // survive a pass through the JSON parser. The only change expected is an LF after the last line.
  server.send("{\"b\": 1,\"a\":2}\r\n\nlast without line feed");
  server.closeConnection();
  // Standard input stays open: the socket's end alone ends the bridge.
  EXPECT_EQ(bridge->out().readToEnd(), "{\"b\": 1,\"a\":2}\r\n\nlast without line feed\n");
  EXPECT_EQ(bridge->exitStatus(), 0);
  EXPECT_TRUE(bridge->err().atEnd());
}

TEST_F(BridgeProcessTest, StandardInputClosingShutsTheSocketAndEndsWithZero) {
  const auto path = socketAt("s.sock");
  TestSocketServer server(path);
  std::optional<Bridge> bridge;
  startConnected(server, path, bridge);
  bridge->write("{\"id\":9}\n");
  // Reading the line first proves that it was delivered before standard input closes.
  EXPECT_EQ(server.lines().readLine(), R"({"id":9,"veskToken":"tok"})");
  bridge->closeStdin();
  EXPECT_EQ(bridge->exitStatus(), 0);
  EXPECT_TRUE(server.lines().atEnd()) << "the socket is shut down";
  EXPECT_EQ(bridge->out().readToEnd(), "");
}

struct FailureCase {
  const char* name;
  // Socket path relative to the temporary home, or empty for the default rules.
  std::string relativePath;
  // Starts the bridge under the filter that makes socket creation fail.
  bool denySockets;
  std::string message;
};

class BridgeFailureTest : public BridgeProcessTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BridgeFailureTest, PrintsOneMessageAndExitsWithOne) {
  const auto& c = GetParam();
  std::vector<std::string> vars = {"TARVO_TOKEN=tok"};
  // Without the variable the default rules apply, and nothing exists at either place below the
  // fresh home.
  if (!c.relativePath.empty()) {
    const std::string path = home_ + "/" + c.relativePath;
    vars.push_back("TARVO_SOCKET_PATH=" + path);
  }
  Bridge bridge(env(vars), c.denySockets);
  ASSERT_TRUE(bridge.started());
  // Waiting before reading is fine here: one short message fits in the pipe, so the bridge cannot
  // block on writing it.
  EXPECT_EQ(bridge.exitStatus(), 1);
  EXPECT_EQ(bridge.err().readToEnd(), c.message + "\n");
  EXPECT_EQ(bridge.out().readToEnd(), "");
}

// The temporary home is 16 bytes long; the path adds a slash and the name.
const std::string kName104 = std::string(104 - 17, 'n');
// 83 plain letters and two of 2 bytes make 87 bytes, so the path has 104 bytes but only 102
// characters. It is refused only if the limit counts bytes.
const std::string kName104Utf8 = std::string(104 - 17 - 4, 'n') + "\xc3\xa9\xc3\xa9";  // two 2-byte letters

// The "x.sock" path is short and does not exist, so only the denied socket call, which comes
// before both other checks, can give its message. Case names are limited to letters and digits, as
// they become part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Messages, BridgeFailureTest,
    ::testing::Values(
        FailureCase{"noSocketAnywhere", "", false, "tarvo-mcp: Tarvo does not appear to be running"},
        FailureCase{"missingFile", "missing.sock", false, "tarvo-mcp: Tarvo does not appear to be running"},
        FailureCase{"pathTooLong", kName104, false, "tarvo-mcp: socket path is too long"},
        FailureCase{"utf8PathTooLong", kName104Utf8, false, "tarvo-mcp: socket path is too long"},
        FailureCase{"socketCannotBeCreated", "x.sock", true, "tarvo-mcp: could not create a socket"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeProcessTest, PathOfExactly103BytesConnects) {
  // 17 bytes of home and slash, 84 plain letters and one 2-byte letter: 103, the longest path
  // allowed.
  const std::string path = home_ + "/" + std::string(103 - 17 - 2, 'n') + "\xc3\xa9";
  // Also catches a temporary home that is not 16 bytes long, on which the sums above rest.
  ASSERT_EQ(path.size(), 103u);
  TestSocketServer server(path);
  std::optional<Bridge> bridge;
  startConnected(server, path, bridge);
  bridge->write("{}\n");
  EXPECT_EQ(server.lines().readLine(), R"({"veskToken":"tok"})");
}

TEST_F(BridgeProcessTest, FormerSocketIsUsedWhenOnlyItExists) {
  TestSocketServer server(socketAt("Library/Application Support/Vesk/mcp.sock"));
  ASSERT_TRUE(server.listening());
  // Both empty variables must be passed over: the token falls back to the former variable, the
  // path to the files below the home.
  Bridge bridge(env({"TARVO_TOKEN=", "VESK_TOKEN=former", "TARVO_SOCKET_PATH="}));
  ASSERT_TRUE(server.accept());
  bridge.write("{\"id\":1}\n");
  EXPECT_EQ(server.lines().readLine(), R"({"id":1,"veskToken":"former"})");
}

TEST_F(BridgeProcessTest, CurrentSocketWinsOverTheFormerOneAndNoTokenMeansEmpty) {
  TestSocketServer current(socketAt("Library/Application Support/Tarvo/mcp.sock"));
  TestSocketServer former(socketAt("Library/Application Support/Vesk/mcp.sock"));
  ASSERT_TRUE(current.listening() && former.listening());
  Bridge bridge(env());
  // Both servers listen, so a connection arriving at this one shows which path was chosen.
  ASSERT_TRUE(current.accept());
  bridge.write("{\"id\":1}\n");
  EXPECT_EQ(current.lines().readLine(), R"({"id":1,"veskToken":""})");
}

}  // namespace
