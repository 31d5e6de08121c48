#pragma once
// A program started for a test: stdout read through a pipe, stopped (TERM, then KILL) with the
// test. TestWindowProcess starts tarvo-test-window ($TARVO_BUILD_DIR/bin) and waits for "ready".
// BusyLoad keeps the processors busy for a while; cores() is how many this process may run on.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvo::testing {

class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The wait status (waitpid) once the program has ended, none while it still runs after `seconds`.
  std::optional<int> waitForExit(double seconds);
  const std::string& error() const { return error_; }

  // Reads stdout until `line` appears, the program exits or `seconds` pass.
  bool waitForLine(const std::string& line, double seconds) { return waitForText(line + "\n", seconds); }
  bool waitForText(const std::string& text, double seconds);
  // Everything written so far (waits `seconds` for more to arrive).
  const std::string& output(double seconds = 0.2);

 private:
  // False at end of file.
  bool readSome(int ms);

  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
  std::string error_;
};

std::string buildBinary(const std::string& name);

// tarvo-test-window with `args`, shown and active.
class TestWindowProcess : public ChildProcess {
 public:
  explicit TestWindowProcess(const std::vector<std::string>& args);
  bool ready() const { return ready_; }

 private:
  bool ready_ = false;
};

// The processors this process may run on, as nproc counts them (a taskset narrows it).
int cores();

// `count` processes that spin on the processor until the object goes, each one ended by the
// system after `seconds` whatever happens to this process. Tests scale `count` to cores(): a
// fixed count asks far more of a two-core machine than of an eight-core one.
class BusyLoad {
 public:
  BusyLoad(int count, unsigned seconds);
  ~BusyLoad();
  BusyLoad(const BusyLoad&) = delete;
  BusyLoad& operator=(const BusyLoad&) = delete;

 private:
  std::vector<pid_t> pids_;
};

}  // namespace tarvo::testing
