#include "history/NewestTimingRow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "support/Fd.h"

namespace tarvo {
namespace {

// Pieces stop growing here once lines are found; a single line longer than a piece still doubles
// it until the line is whole.
constexpr std::size_t kLargestPiece = 4 * 1024 * 1024;

}  // namespace

NewestTimingRow NewestTimingRow::find(const std::filesystem::path& file,
                                      const std::function<bool(const HomeTimingRow&)>& picks,
                                      std::size_t firstPiece) {
  NewestTimingRow found;
  const fd::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return found;
  // Bytes from `end` on were read already. After the first piece `end` follows the line feed that
  // closes the first line of the piece read before: that line began before its piece, so it is
  // read again whole with the next one.
  std::uint64_t end = static_cast<std::uint64_t>(st.st_size);
  std::size_t piece = std::max<std::size_t>(firstPiece, 1);
  std::string text;
  for (;;) {
    const std::uint64_t start = end > piece ? end - piece : 0;
    const auto length = static_cast<std::size_t>(end - start);
    text.resize(length);
    std::size_t got = 0;
    if (::lseek(fd.get(), static_cast<off_t>(start), SEEK_SET) < 0 ||
        !fd::readFully(fd.get(), text.data(), length, got) || got != length)
      return found;  // shrunk under us: the next look at the log reads it again
    found.bytesRead += length;
    // Away from the file's start the first line is cut (the parsers take it for a header and skip
    // it); a piece that holds no whole line after it is read again twice as long.
    const std::size_t rows = start == 0 ? 0 : TimingRow::dataStart(text);
    if (start > 0 && (rows == std::string_view::npos || rows >= length)) {
      piece = piece > SIZE_MAX / 2 ? SIZE_MAX : piece * 2;
      continue;
    }
    for (HomeTimingRow& row : TimingRow::homeRows(text, TimingRow::kNoLimit)) {
      if (!picks(row)) continue;
      found.row = std::move(row);
      return found;
    }
    if (start == 0) return found;
    end = start + rows;
    piece = std::max(piece, std::min(piece * 2, kLargestPiece));
  }
}

}  // namespace tarvo
