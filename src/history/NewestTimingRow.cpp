#include "history/NewestTimingRow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "support/Fd.h"

namespace tarvo {
namespace {

// Pieces stop growing here once lines are found; a single line longer than a piece still doubles
// it until the line is whole.
constexpr std::size_t kLargestPiece = 4 * 1024 * 1024;

// Hands `take` the file in pieces from its end, newest first, until it answers true or the piece at
// offset 0 was handed. A piece away from the start begins with a line the parsers skip (cut, or the
// header) and ends where the rows of the piece handed before it begin, so each reads as a log of
// its own. False when the log is missing or could not be read.
bool readBack(const std::filesystem::path& file, std::size_t firstPiece, std::uint64_t& bytesRead,
              const std::function<bool(std::string_view piece, std::uint64_t offset)>& take) {
  const fd::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_size <= 0) return true;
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
      return false;  // shrunk under us: the next look at the log reads it again
    bytesRead += length;
    // Away from the file's start the first line is cut (the parsers take it for a header and skip
    // it); a piece that holds no whole line after it is read again twice as long.
    const std::size_t rows = start == 0 ? 0 : TimingRow::dataStart(text);
    if (start > 0 && (rows == std::string_view::npos || rows >= length)) {
      piece = piece > SIZE_MAX / 2 ? SIZE_MAX : piece * 2;
      continue;
    }
    if (take(text, start) || start == 0) return true;
    end = start + rows;
    piece = std::max(piece, std::min(piece * 2, kLargestPiece));
  }
}

}  // namespace

NewestTimingRow NewestTimingRow::find(const std::filesystem::path& file,
                                      const std::function<bool(const HomeTimingRow&)>& picks,
                                      std::size_t firstPiece) {
  NewestTimingRow found;
  readBack(file, firstPiece, found.bytesRead, [&](std::string_view piece, std::uint64_t) {
    for (HomeTimingRow& row : TimingRow::homeRows(piece, TimingRow::kNoLimit)) {
      if (!picks(row)) continue;
      found.row = std::move(row);
      return true;
    }
    return false;
  });
  return found;
}

std::optional<std::string> NewestTimingRow::tail(const std::filesystem::path& file, std::size_t rows,
                                                 std::size_t firstPiece) {
  std::vector<std::string> pieces;  // newest first, from their rows on (the file's first one whole)
  auto wanted = static_cast<std::int64_t>(std::min<std::uint64_t>(rows, TimingRow::kNoLimit));
  bool whole = false;
  std::uint64_t bytesRead = 0;
  const bool read = readBack(file, firstPiece, bytesRead, [&](std::string_view piece, std::uint64_t offset) {
    whole = offset == 0;
    wanted -= static_cast<std::int64_t>(TimingRow::homeRows(piece, wanted).size());
    pieces.emplace_back(whole ? piece : piece.substr(TimingRow::dataStart(piece)));
    return wanted <= 0;
  });
  if (!read) return std::nullopt;
  // The header stands where the cut line was, so the rows read as they do in the whole log.
  std::string text = whole || pieces.empty() ? "" : std::string(TimingRow::kHeader) + "\n";
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) text += *piece;
  return text;
}

}  // namespace tarvo
