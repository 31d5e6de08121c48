#include "history/TimingsLogFollower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "support/Fd.h"

namespace tarvo {
namespace {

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

std::int64_t modifiedNanoseconds(const struct stat& st) {
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

void TimingsLogFollower::forget() {
  held_ = false;
  consumed_ = 0;
  seenSize_ = 0;
  lastBytes_.clear();
}

TimingsLogFollower::Update TimingsLogFollower::poll() {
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
  // A tail read starts at the line feed before it, which the parser skips as it skips the header.
  const std::uint64_t from = whole ? 0 : consumed_ - (consumed_ > 0 ? 1 : 0);
  std::string text;
  if (!readAt(fd.get(), from, static_cast<std::size_t>(size - from), text)) {
    forget();
    update.kind = Update::Kind::unreadable;
    return update;
  }
  update.bytesRead = text.size();
  const std::size_t lastFeed = text.rfind('\n');
  const std::size_t complete = lastFeed == std::string::npos ? 0 : lastFeed + 1;
  const std::string_view lines(text.data(), complete);
  if (whole || complete > (from < consumed_ ? 1u : 0u)) {
    std::vector<HomeTimingRow> newest = TimingRow::homeRows(lines, TimingRow::kNoLimit);
    update.rows.assign(std::make_move_iterator(newest.rbegin()), std::make_move_iterator(newest.rend()));
  }
  update.kind = whole ? Update::Kind::reset : Update::Kind::appended;

  held_ = true;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  seenSize_ = size;
  seenModified_ = modifiedNanoseconds(st);
  const std::uint64_t newConsumed = from + complete;
  if (whole || newConsumed > consumed_) {
    consumed_ = newConsumed;
    const std::size_t keep = std::min<std::size_t>(kCheckBytes, complete);
    if (keep > 0) {
      lastBytes_.assign(text.data() + complete - keep, keep);
    } else if (whole) {
      lastBytes_.clear();
    }
  }
  return update;
}

}  // namespace tarvo
