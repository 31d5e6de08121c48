#pragma once
// Test support: runs a blocking call on its own thread and interrupts it with a signal while it
// sleeps in the kernel, so that the call sees EINTR. Header only, for the bridge's tests too.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace tarvo::testing {

class InterruptedCall {
 public:
  // `call` runs at once on a new thread; `unblock` is run once the call was interrupted and lets
  // it finish (fills or drains what it waits on).
  explicit InterruptedCall(std::function<void()> call) {
    struct sigaction action {};
    action.sa_handler = [](int) { interruptions().fetch_add(1); };
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the blocked call returns EINTR
    ::sigaction(SIGUSR1, &action, &previous_);
    thread_ = std::thread([this, call = std::move(call)] {
      tid_.store(static_cast<pid_t>(::syscall(SYS_gettid)));
      call();
    });
  }
  ~InterruptedCall() {
    if (thread_.joinable()) thread_.join();
    ::sigaction(SIGUSR1, &previous_, nullptr);
  }
  InterruptedCall(const InterruptedCall&) = delete;
  InterruptedCall& operator=(const InterruptedCall&) = delete;

  // Waits until the thread sleeps in a system call, signals it, and waits until the handler ran
  // and the thread sleeps in a system call again (a call that gave up would have returned).
  // Returns false when the thread finished instead.
  bool interrupt() {
    const int before = interruptions().load();
    if (!waitUntilBlocked()) return false;
    ::syscall(SYS_tgkill, ::getpid(), tid_.load(), SIGUSR1);
    while (interruptions().load() == before) std::this_thread::yield();
    return waitUntilBlocked();
  }
  void join() { thread_.join(); }

 private:
  static std::atomic<int>& interruptions() {
    static std::atomic<int> count{0};
    return count;
  }
  // "running" while on a processor; the number of the system call it sleeps in otherwise.
  bool blockedInSystemCall() const {
    std::ifstream in("/proc/self/task/" + std::to_string(tid_.load()) + "/syscall");
    std::string first;
    return static_cast<bool>(in >> first) && first != "running" && first != "-1";
  }
  bool finished() const {
    std::ifstream in("/proc/self/task/" + std::to_string(tid_.load()) + "/stat");
    return !in;
  }
  bool waitUntilBlocked() const {
    while (tid_.load() == 0) std::this_thread::yield();
    for (;;) {
      if (finished()) return false;
      if (blockedInSystemCall() && state() == 'S') return true;
      std::this_thread::yield();
    }
  }
  char state() const {
    std::ifstream in("/proc/self/task/" + std::to_string(tid_.load()) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
  }

  struct sigaction previous_ {};
  std::atomic<pid_t> tid_{0};
  std::thread thread_;
};

// Writes to `fd` until it would block, so that the next blocking write waits; how much was written.
inline std::size_t fillUntilFull(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const std::string chunk(4096, 'x');
  std::size_t total = 0;
  for (ssize_t n; (n = ::write(fd, chunk.data(), chunk.size())) > 0;) total += static_cast<std::size_t>(n);
  ::fcntl(fd, F_SETFL, flags);
  return total;
}

}  // namespace tarvo::testing
