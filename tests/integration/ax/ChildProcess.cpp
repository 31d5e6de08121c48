/*
 * Starts helper programs for the tests and stops them again. The ChildProcess constructor forks
 * and keeps the read end of a pipe on the child's stdout; the waiting calls poll against a
 * steady-clock deadline and gather what they read in output_, so text read by one call stays there
 * for the next. A pid_ above zero means a child still to be reaped, and the destructor signals on
 * that condition alone. BusyLoad uses bare forks without a pipe.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace tarvo::testing {
namespace {

std::chrono::steady_clock::time_point after(double seconds) {
  return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                std::chrono::duration<double>(seconds));
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  // Built before fork so that the child allocates nothing. cargv points into these strings, so
  // argv must not change once it is filled.
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    setpgid(0, 0);
    // Whatever the test runner ignores (a background job ignores SIGINT), the program starts
    // with the default actions.
    for (const int number : {SIGINT, SIGHUP, SIGTERM}) signal(number, SIG_DFL);
    // dup2 leaves descriptor 1 without the close-on-exec flag, so stdout survives exec while the
    // pipe's own two descriptors close.
    dup2(fds[1], 1);
    execvp(cargv[0], cargv.data());
    _exit(127);
  }
  // While this copy of the write end stayed open, readSome would never see end of file.
  close(fds[1]);
  out_ = fds[0];
  if (pid_ < 0) error_ = "fork failed";
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    // The group exists only once the child has run setpgid; the second signal reaches a child that
    // has not got that far.
    kill(-pid_, SIGTERM);
    kill(pid_, SIGTERM);
    const auto deadline = after(3);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (out_ >= 0) close(out_);
}

std::optional<int> ChildProcess::waitForExit(double seconds) {
  const auto deadline = after(seconds);
  for (;;) {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
      // Once reaped, the id may be given to another process, so the destructor must not signal it.
      pid_ = -1;
      return status;
    }
    if (pid_ <= 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool ChildProcess::waitForText(const std::string& text, double seconds) {
  const auto deadline = after(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (output_.find(text) != std::string::npos) return true;
    if (!readSome(20)) return false;
  }
  return false;
}

const std::string& ChildProcess::output(double seconds) {
  const auto deadline = after(seconds);
  while (std::chrono::steady_clock::now() < deadline && readSome(20)) {
  }
  return output_;
}

bool ChildProcess::readSome(int ms) {
  pollfd p{out_, POLLIN, 0};
  // A timeout is not the end of the output: true means that more may come.
  if (poll(&p, 1, ms) <= 0) return true;
  char buf[4096];
  const ssize_t n = read(out_, buf, sizeof buf);
  if (n <= 0) return false;
  output_.append(buf, static_cast<std::size_t>(n));
  return true;
}

std::string buildBinary(const std::string& name) {
  const char* dir = std::getenv("TARVO_BUILD_DIR");
  return (std::filesystem::path(dir ? dir : ".") / "bin" / name).string();
}

TestWindowProcess::TestWindowProcess(const std::vector<std::string>& args)
    : ChildProcess(buildBinary("tarvo-test-window"), args) {
  ready_ = error().empty() && waitForLine("ready", 20);
}

int cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

BusyLoad::BusyLoad(int count, unsigned seconds) {
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      alarm(seconds);
      volatile unsigned long n = 0;
      for (;;) n = n + 1;
    }
    if (pid > 0) pids_.push_back(pid);
  }
}

BusyLoad::~BusyLoad() {
  // Signal them all first, then wait, so the load stops at once rather than one process after
  // another.
  for (const pid_t pid : pids_) kill(pid, SIGKILL);
  for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
}

}  // namespace tarvo::testing
