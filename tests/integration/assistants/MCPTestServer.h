#pragma once
// The real assistant server (socket server, request handling, token match, grant store, recent
// captures) running in this process against a temporary home, in-memory preferences and secrets,
// and fixed answers for the desktop unless the caller puts in its own (the real desktop's).
// One approved assistant and one saved capture are set up.
// Also: running a program with a deadline (no shell), and installing the MCP SDK with npm.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "assistants/AssistantGrant.h"
#include "assistants/MCPServerController.h"
#include "core/KeychainStore.h"
#include "core/TimingRow.h"
#include "history/CaptureStore.h"
#include "platform/prefs/FakePreferences.h"
#include "platform/secrets/FakeSecretStore.h"
#include "support/Clock.h"
#include "support/MainExecutor.h"
#include "support/testing/TempDir.h"

extern char** environ;

namespace tarvo::testing {

// Runs everything at once on the calling thread: the process has no event loop here.
class InlineExecutor final : public MainExecutor {
 public:
  void post(std::function<void()> fn) override { fn(); }
  void run(std::function<void()> fn) override { fn(); }
  bool isMainThread() const override { return true; }
};

struct ProcessResult {
  int exitCode = -1;   // -1: did not finish in time (killed) or could not start
  std::string output;  // stdout and stderr together
};

// Runs `argv` (argv[0] looked up in PATH) with the current environment, killed at the deadline.
inline ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::seconds deadline) {
  ProcessResult result;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);  // its own group, so the deadline ends its children too
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  std::vector<char*> cargv;
  std::vector<std::string> copy = argv;
  for (auto& a : copy) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, cargv[0], &actions, &attributes, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    result.output = "could not start " + argv[0];
    return result;
  }
  const auto end = std::chrono::steady_clock::now() + deadline;
  bool timedOut = false;
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (timedOut) {
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    result.output += "\n(killed at the deadline)";
    return result;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::filesystem::path buildDir() {
  const char* dir = std::getenv("TARVO_BUILD_DIR");
  return dir && *dir ? std::filesystem::path(dir) : std::filesystem::current_path().parent_path();
}

inline std::filesystem::path bridgePath() {
  return buildDir() / "bin" / "tarvo-mcp";
}

// The official MCP TypeScript SDK under the build folder, installed from the npm registry when
// missing. An error text, or empty on success.
inline std::string ensureMCPSDK(const std::filesystem::path& folder) {
  const auto marker = folder / "node_modules" / "@modelcontextprotocol" / "sdk" / "package.json";
  if (std::filesystem::exists(marker)) return {};
  std::filesystem::create_directories(folder);
  const auto r = runProcess({"npm", "install", "--prefix", folder.string(), "--no-audit", "--no-fund",
                             "--loglevel=error", "@modelcontextprotocol/sdk"},
                            std::chrono::seconds(300));
  if (r.exitCode != 0 || !std::filesystem::exists(marker)) return "npm install failed: " + r.output;
  return {};
}

// The official SDK's client script (mcp-interop.mjs) run through tarvo-mcp against `socketPath`
// with `token`, in one of its scenarios.
inline ProcessResult runInteropScript(const std::string& socketPath, const std::string& token,
                                      const std::string& scenario) {
  const auto script =
      std::filesystem::path(TARVO_SOURCE_DIR) / "tests/integration/assistants/mcp-interop.mjs";
  ::setenv("TARVO_INTEROP_TOKEN", token.c_str(), 1);
  auto run = runProcess({"node", script.string(), (buildDir() / "mcp-sdk").string(), bridgePath().string(),
                         socketPath, scenario},
                        std::chrono::seconds(60));
  ::unsetenv("TARVO_INTEROP_TOKEN");
  return run;
}

// The script's report: its last output line that is a JSON object (null when there is none).
inline nlohmann::json scriptReport(const std::string& output) {
  nlohmann::json seen;
  for (std::size_t start = 0; start < output.size();) {
    const std::size_t end = output.find('\n', start);
    const std::string line = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.front() == '{') seen = nlohmann::json::parse(line, nullptr, false);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return seen;
}

class MCPTestServer {
 public:
  // `desktop` may replace the environment before the server starts, over the server's preferences;
  // the executor, home, preferences and secrets are in place by then.
  explicit MCPTestServer(std::function<void(MCPServerEnvironment&, PreferenceDomain&)> desktop = {}) {
    home_ = folder_.path();
    if (const char* h = std::getenv("HOME")) oldHome_ = h;
    ::setenv("HOME", home_.c_str(), 1);
    SecretStore::installShared(secrets_);
    MainExecutor::setShared(&main_);

    const AssistantGrant grant = AssistantGrant::create(prefs_, "Interop");
    token_ = AssistantGrant::generateToken().value_or("fallback-token-for-tests-only-0000000000000");
    KeychainStore(keychain_items::assistantCredential, grant.id).write(token_);

    const Date now = Clock::system().now();
    const auto captures = CaptureStore::folder();
    std::filesystem::create_directories(captures);
    std::ofstream(captures / (TimingRow::formatTimestamp(now - std::chrono::seconds(60)) + "-mousepad.txt"))
        << "# app=Mousepad path=ax status=ok totalMs=12 image=none\n# Mousepad \u2014 notes\nShopping list";

    MCPServerEnvironment env;
    env.hotkeyDescription = [] { return std::optional<std::string>("Super+'"); };
    env.accessibilityTrusted = [] { return true; };
    env.screenRecordingGranted = [] { return true; };
    env.windowPicture.imageReadingEnabled = [] { return true; };
    env.windowPicture.screenCapturePermitted = [] { return true; };
    if (desktop) desktop(env, prefs_);
    socketPath_ = (home_ / MCPServerController::kSocketPath).string();
    MCPServerController::shared().start(
        env, prefs_, [] {}, [] {});
    // The server comes up once the token move on the controller's worker is done.
    for (int i = 0; i < 1000 && !serving(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~MCPTestServer() {
    MCPServerController::shared().stop();
    MainExecutor::setShared(nullptr);
    SecretStore::installShared(nullptr);
    if (oldHome_) ::setenv("HOME", oldHome_->c_str(), 1);
  }
  MCPTestServer(const MCPTestServer&) = delete;
  MCPTestServer& operator=(const MCPTestServer&) = delete;

  bool serving() const { return MCPServerController::shared().isServing(); }
  const std::string& socketPath() const { return socketPath_; }
  // Never printed: tests and the benchmark hand it only to the bridge's environment.
  const std::string& token() const { return token_; }
  const std::filesystem::path& home() const { return home_; }

 private:
  TempDir folder_{"tarvo-mcp"};
  std::filesystem::path home_;
  std::optional<std::string> oldHome_;
  FakePreferenceDomain prefs_;
  std::shared_ptr<FakeSecretStore> secrets_ = std::make_shared<FakeSecretStore>();
  InlineExecutor main_;
  std::string socketPath_;
  std::string token_;
};

}  // namespace tarvo::testing
