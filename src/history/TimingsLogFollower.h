#pragma once
// Reads the timings log as it grows: each poll parses only the complete lines written since the
// last one. A log that shrank, was replaced (another inode) or whose last read bytes changed is
// read whole again. A last line without its line feed waits until it has one.
// A poll told to report (Whole::report) reads nothing large: neither a whole log nor an append
// longer than kAppendBound.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/TimingRow.h"

namespace tarvo {

class TimingsLogFollower {
 public:
  struct Update {
    enum class Kind {
      unchanged,   // nothing new
      appended,    // `rows` follow the rows already read
      reset,       // the log was read whole: `rows` are all of it
      unreadable,  // no log, or it cannot be read; nothing is held
      replaced,    // the log must be read whole, or grew by more than kAppendBound, and Whole::report
                   // said not to read it; nothing was read
    };
    Kind kind = Kind::unchanged;
    std::vector<HomeTimingRow> rows;  // in file order, oldest first
    std::uint64_t bytesRead = 0;
  };

  explicit TimingsLogFollower(std::filesystem::path file) : file_(std::move(file)) {}

  // What a poll does when the log must be read whole or grew by more than kAppendBound: read it,
  // or only say so (`replaced`) and hold what it held.
  enum class Whole { read, report };
  // An optimised build parses and indexes rows at about 80 MB a second: a tick reads this much in
  // about a millisecond, a few on a slow or busy machine. A press adds one row of about a hundred
  // bytes; more than this at once is another program writing the log, read as a whole log is.
  static constexpr std::uint64_t kAppendBound = 64 * 1024;
  Update poll(Whole whole = Whole::read);
  // The next poll reads the log whole.
  void forget();
  const std::filesystem::path& file() const { return file_; }

 private:
  static constexpr std::size_t kCheckBytes = 64;

  std::filesystem::path file_;
  bool held_ = false;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  std::uint64_t seenSize_ = 0;
  std::int64_t seenModified_ = 0;  // nanoseconds
  std::uint64_t consumed_ = 0;     // end of the last complete line read
  std::string lastBytes_;          // up to kCheckBytes bytes ending at consumed_
  bool headerPassed_ = false;      // the lines read so far hold the header (a non-empty line)
};

}  // namespace tarvo
