/*
 * Follows a log by byte offset. Each poll opens the file anew and compares its identity, size,
 * modification time and the bytes just before consumed_ with what the last read left, then parses
 * either the whole file or what lies after consumed_. The held state changes only after a
 * successful read, or through forget when opening or reading fails.
 */
#include "history/TimingsLogFollower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "support/Fd.h"

namespace tarvo {
namespace {

// Reaching the end of the file early still counts as success: out is cut to the bytes found, so
// callers go by its size and not by length.
bool readAt(int fd, std::uint64_t offset, std::size_t length, std::string& out) {
  out.resize(length);
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return true;
}

// Up to and including the last line feed that ends a line (one after a carriage return is part of
// a field, as the log's own reader has it); 0 when no line is complete.
std::size_t completeLength(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t at = text.rfind('\n', end - 1);
    if (at == std::string_view::npos) return 0;
    if (at == 0 || text[at - 1] != '\r') return at + 1;
    end = at;
  }
  return 0;
}

std::int64_t modifiedNanoseconds(const struct stat& st) {
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

void TimingsLogFollower::forget() {
  held_ = false;
  consumed_ = 0;
  seenSize_ = 0;
  headerPassed_ = false;
  lastBytes_.clear();
}

TimingsLogFollower::Update TimingsLogFollower::poll(Whole wholeRead) {
  Update update;
  fd::UniqueFd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    forget();
    update.kind = Update::Kind::unreadable;
    return update;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const bool sameFile = held_ && st.st_dev == device_ && st.st_ino == inode_;
  // seenSize_ includes an unfinished last line, so a log resting mid-line is not read again at
  // each poll.
  if (sameFile && size == seenSize_ && modifiedNanoseconds(st) == seenModified_) return update;

  bool whole = !sameFile || size < consumed_;
  if (!whole && !lastBytes_.empty()) {
    std::string check;
    if (!readAt(fd.get(), consumed_ - lastBytes_.size(), lastBytes_.size(), check)) {
      forget();
      update.kind = Update::Kind::unreadable;
      return update;
    }
    whole = check != lastBytes_;
  }
  // This leaves before any held field changes, so a later poll allowed to read still finds the
  // same difference. The subtraction cannot wrap, as size < consumed_ has already set whole.
  if (wholeRead == Whole::report && (whole || size - consumed_ > kAppendBound)) {
    update.kind = Update::Kind::replaced;
    return update;
  }
  const std::uint64_t from = whole ? 0 : consumed_;
  std::string text;
  if (!readAt(fd.get(), from, static_cast<std::size_t>(size - from), text)) {
    forget();
    update.kind = Update::Kind::unreadable;
    return update;
  }
  update.bytesRead = text.size();
  const std::size_t complete = completeLength(text);
  if (complete > 0) {
    // The parser always skips the first non-empty line as the header; a tail has none of its own.
    std::string_view lines(text.data(), complete);
    std::string tail;
    // The "-" line is there to be skipped in the header's place; without it the first appended row
    // would be lost. tail is declared outside the block because lines points into it.
    if (!whole && headerPassed_) {
      tail.reserve(complete + 2);
      tail.append("-\n").append(lines);
      lines = tail;
    }
    std::vector<HomeTimingRow> newest = TimingRow::homeRows(lines, TimingRow::kNoLimit);
    update.rows.assign(std::make_move_iterator(newest.rbegin()), std::make_move_iterator(newest.rend()));
  }
  update.kind = whole ? Update::Kind::reset : Update::Kind::appended;

  held_ = true;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  seenSize_ = size;
  seenModified_ = modifiedNanoseconds(st);
  // An append without a complete line leaves consumed_ where it was, so those bytes are read again
  // together with the rest of their line.
  if (whole || complete > 0) {
    if (whole) headerPassed_ = false;
    if (!headerPassed_)
      headerPassed_ =
          std::string_view(text.data(), complete).find_first_not_of('\n') != std::string_view::npos;
    consumed_ = from + complete;
    const std::size_t keep = std::min<std::size_t>(kCheckBytes, complete);
    if (keep > 0) {
      lastBytes_.assign(text.data() + complete - keep, keep);
    } else {
      lastBytes_.clear();
    }
  }
  return update;
}

}  // namespace tarvo
