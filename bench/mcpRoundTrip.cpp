// Round trips of "ping" to the assistant server running in this process: through tarvo-mcp (what
// an assistant starts) and through `socat STDIO UNIX-CONNECT:` (a plain byte pipe to the same
// socket, the floor), in the same run; then requests per second on one connection, pipelined.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../tests/integration/assistants/MCPTestServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarvo::testing::MCPTestServer;

// A child with its stdin and stdout on pipes; stderr stays ours.
class Pipe {
 public:
  Pipe(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    // The parent's ends must not leak into children: if a later child held the write end of this
    // one's stdin, closing it here would not end the input. The dup2 actions below clear
    // close-on-exec on the child's 0 and 1. When a pipe cannot be made, pid_ stays -1 and ok() is
    // false.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The extra entries come before the inherited ones, so a lookup that takes the first match
    // finds them even when the parent's environment has the same name.
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    // Pointers are taken only once env is complete, since a growing vector would move the strings
    // they point into. The same goes for args and cargv.
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> cargv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    if (::posix_spawnp(&pid_, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The child's ends are closed in the parent by now, so a read from from_ can report the end of
    // output once the child has gone.
    to_ = in[1];
    from_ = out[0];
  }
  ~Pipe() {
    // Closing the child's stdin comes first, as the end of input is its cue to leave. It then has
    // 3 s, polled every 5 ms, before it is killed and reaped.
    if (to_ >= 0) ::close(to_);
    if (from_ >= 0) ::close(from_);
    if (pid_ > 0) {
      const auto deadline = Clock::now() + std::chrono::seconds(3);
      while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
  bool ok() const { return pid_ > 0; }
  bool send(const std::string& bytes) {
    std::size_t done = 0;
    // A pipe may take only part of the bytes, so the loop goes on from where the last write
    // stopped. On false, a first part may already have been sent.
    while (done < bytes.size()) {
      const ssize_t n = ::write(to_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  // One line without its LF; none after 5 s or at the end of the output.
  std::optional<std::string> line() {
    for (;;) {
      // Looks in the buffer before reading, because one read can bring several replies; what
      // follows the LF stays for the next call.
      if (const auto lf = buffer_.find('\n'); lf != std::string::npos) {
        std::string l = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return l;
      }
      pollfd p{from_, POLLIN, 0};
      // The 5 s apply to each wait for bytes, so they start afresh after every chunk.
      if (::poll(&p, 1, 5000) <= 0) return std::nullopt;
      char chunk[65536];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
};

struct Figures {
  double medianUs = 0;
  double p90Us = 0;
  double meanUs = 0;
};

// With id 7 and no token the line is {"jsonrpc":"2.0","id":7,"method":"ping"} and an LF. The token
// is inserted unescaped, so it must hold nothing that JSON would escape.
std::string pingLine(int id, const std::string* token) {
  std::string line = "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"ping\"";
  if (token) line += ",\"veskToken\":\"" + *token + "\"";
  return line + "}\n";
}

// One ping is in flight at a time, so a reply belongs to the ping just sent and its id is not
// compared. count must be above 0, as the figures index into the sorted times.
std::optional<Figures> roundTrips(Pipe& pipe, const std::string* token, int count) {
  std::vector<double> us;
  us.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    if (!pipe.send(pingLine(i, token))) return std::nullopt;
    const auto reply = pipe.line();
    // The match is on exact text: an error reply, or a result written with other spacing, ends the
    // run.
    if (!reply || reply->find("\"result\":{}") == std::string::npos) return std::nullopt;
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  Figures f;
  // With 1500 times these are the sorted entries 750 and 1350.
  f.medianUs = us[us.size() / 2];
  f.p90Us = us[us.size() * 9 / 10];
  for (double u : us) f.meanUs += u / static_cast<double>(us.size());
  return f;
}

// Writes `count` pings from a second thread while reading the replies; replies per second.
std::optional<double> pipelined(Pipe& pipe, const std::string* token, int count) {
  const auto start = Clock::now();
  // Writing needs its own thread: if nobody read replies while all the requests were written, the
  // pipes could fill in both directions and stall both sides.
  std::thread writer([&] {
    std::string batch;
    for (int i = 0; i < count; ++i) {
      batch += pingLine(i, token);
      // Batches keep the number of writes low. Without a token, a line with a five-digit id is 45
      // bytes, so 365 of them pass the limit and go out together.
      if (batch.size() > 16384) {
        pipe.send(batch);
        batch.clear();
      }
    }
    pipe.send(batch);
  });
  int got = 0;
  while (got < count && pipe.line()) ++got;
  // The join comes before either return, since destroying a thread that is still joinable ends the
  // program.
  writer.join();
  if (got < count) return std::nullopt;
  return count / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  if (!std::filesystem::exists(tarvo::testing::bridgePath())) {
    std::fprintf(stderr, "mcpRoundTrip: %s missing (build tarvo-mcp; set TARVO_BUILD_DIR)\n",
                 tarvo::testing::bridgePath().c_str());
    return 1;
  }
  // Declared before both pipes, so it is destroyed after them and the children lose their input
  // while the server still exists.
  MCPTestServer server;
  if (!server.serving()) {
    std::fprintf(stderr, "mcpRoundTrip: the server did not start\n");
    return 1;
  }
  const std::string& token = server.token();
  // The token goes to the bridge in its environment, and to socat inside the request lines.
  Pipe bridge({tarvo::testing::bridgePath().string()},
              {"TARVO_TOKEN=" + token, "TARVO_SOCKET_PATH=" + server.socketPath()});
  Pipe floor({"socat", "STDIO", "UNIX-CONNECT:" + server.socketPath()}, {});
  if (!bridge.ok() || !floor.ok()) {
    std::fprintf(stderr, "mcpRoundTrip: could not start tarvo-mcp or socat\n");
    return 1;
  }

  constexpr int kWarmUp = 200;
  constexpr int kRounds = 3000;
  constexpr int kPipelined = 20000;
  // These figures are dropped; the first pings also pay for process start and connecting.
  if (!roundTrips(bridge, nullptr, kWarmUp) || !roundTrips(floor, &token, kWarmUp)) {
    std::fprintf(stderr, "mcpRoundTrip: warm-up failed\n");
    return 1;
  }
  // Interleaved halves, so a drift of the machine's load touches both alike.
  std::vector<Figures> viaBridge, viaFloor;
  for (int half = 0; half < 2; ++half) {
    auto b = roundTrips(bridge, nullptr, kRounds / 2);
    auto f = roundTrips(floor, &token, kRounds / 2);
    if (!b || !f) {
      std::fprintf(stderr, "mcpRoundTrip: a round trip failed\n");
      return 1;
    }
    viaBridge.push_back(*b);
    viaFloor.push_back(*f);
  }
  const auto average = [](const std::vector<Figures>& v, double Figures::*field) {
    // Expects exactly two entries, one per half. The reported median is thus the mean of two
    // medians, not the median of all 3000 times.
    return (v[0].*field + v[1].*field) / 2;
  };
  const double bridgeMedian = average(viaBridge, &Figures::medianUs);
  const double floorMedian = average(viaFloor, &Figures::medianUs);
  std::printf("ping round trip via tarvo-mcp: median %.1f us, p90 %.1f us, mean %.1f us (%d pings)\n",
              bridgeMedian, average(viaBridge, &Figures::p90Us), average(viaBridge, &Figures::meanUs),
              kRounds);
  std::printf("ping round trip via socat:     median %.1f us, p90 %.1f us, mean %.1f us (%d pings)\n",
              floorMedian, average(viaFloor, &Figures::p90Us), average(viaFloor, &Figures::meanUs), kRounds);

  // Every earlier ping has had its reply read, so the count of replies starts clean on the same
  // two connections.
  const auto bridgeRate = pipelined(bridge, nullptr, kPipelined);
  const auto floorRate = pipelined(floor, &token, kPipelined);
  if (!bridgeRate || !floorRate) {
    std::fprintf(stderr, "mcpRoundTrip: the pipelined run lost replies\n");
    return 1;
  }
  std::printf("requests per second on one connection (pipelined pings): tarvo-mcp %.0f, socat %.0f\n",
              *bridgeRate, *floorRate);
  // Medians of 46 us through the bridge and 40 us through socat give 15%. The goal is printed, not
  // enforced.
  const double added = (bridgeMedian - floorMedian) / floorMedian * 100;
  std::printf("mcpRoundTrip: bridge adds %.0f%% to the floor (goal <= 20%%)\n", added);
  return 0;
}
