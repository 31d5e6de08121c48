#include "core/TimingRow.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "support/Fd.h"
#include "support/Integers.h"
#include "support/Iso8601.h"
#include "support/Log.h"
#include "support/Paths.h"
#include "support/Text.h"

namespace tarvo {
namespace {

constexpr std::size_t kColumns = 10;
constexpr int kTsColumn = 0, kAppColumn = 1, kPathColumn = 2, kTotalMsColumn = 5, kStatusColumn = 9;

// Another writer holds the lock only for one small write; a writer that never lets go (stopped,
// hung on a network file system) costs us that row, not the calling thread.
constexpr auto kLockWait = std::chrono::seconds(2);

bool lockExclusive(int fd) {
  auto deadline = std::chrono::steady_clock::now() + kLockWait;
  auto pause = std::chrono::microseconds(20);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
}

// A value ending in a carriage return is quoted too: bare, it would pair with the line's own line feed
// into one character, and readers would merge this row with the next one and drop both.
bool needsQuoting(std::string_view value) {
  return value.find_first_of(",\"") != std::string_view::npos || value.ends_with('\r');
}

// Readers split at grapheme clusters, which glue a combining mark to the comma or quote before it
// and a prepended mark to the one after it. Such a mark at either end of the value, or against a
// quote inside it, gets an invisible word joiner (a cluster of its own) in between, so that every
// comma and quote around and inside the value stands alone.
std::string separateJoiningMarks(std::string_view value) {
  constexpr char32_t kWordJoiner = U'\u2060';
  const std::u32string in = text::toUtf32(value);
  std::u32string out;
  out.reserve(in.size() + 2);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char32_t c = in[i];
    const bool afterEdge = i == 0 || in[i - 1] == U'"';
    if ((afterEdge && text::joinsPreviousCharacter(c)) ||
        (c == U'"' && i > 0 && text::joinsNextCharacter(in[i - 1]))) {
      out += kWordJoiner;
    }
    out += c;
  }
  if (!in.empty() && text::joinsNextCharacter(in.back())) out += kWordJoiner;
  return text::fromUtf32(out);
}

void appendQuoted(std::string& out, std::string_view raw) {
  // The log is UTF-8 for every reader; names from other programs may not be.
  std::string value = text::isValidUtf8(raw) ? std::string(raw) : text::sanitizeUtf8(raw);
  // Every reader ends the row at a line feed, quoted or not.
  std::replace(value.begin(), value.end(), '\n', ' ');
  if (std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    value = separateJoiningMarks(value);
  }
  if (!needsQuoting(value)) {
    out += value;
    return;
  }
  out += '"';
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// ---- splitting ----

// Decodes the UTF-8 code point that starts at `i`; none for a malformed sequence.
std::optional<char32_t> codePointAt(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  std::size_t length = b0 < 0x80           ? 1
                       : (b0 >> 5) == 0x6  ? 2
                       : (b0 >> 4) == 0xE  ? 3
                       : (b0 >> 3) == 0x1E ? 4
                                           : 0;
  if (length == 0 || i + length > s.size()) return std::nullopt;
  char32_t cp = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  return cp;
}

std::optional<char32_t> codePointEndingAt(std::string_view s, std::size_t end) {
  std::size_t start = end;
  while (start > 0 && end - start < 4) {
    --start;
    if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80) return codePointAt(s, start);
  }
  return std::nullopt;
}

bool inRanges(char32_t c, std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
  for (auto [lo, hi] : ranges) {
    if (c >= lo && c <= hi) return true;
  }
  return false;
}

// Code points known not to join a following character into one grapheme cluster (no Prepend among
// them); anything else is left to the full segmentation.
bool neverJoinsNext(char32_t c) {
  return c < 0x0600 || inRanges(c, {{0x2000, 0xD7FF}, {0xF900, 0xFFFF}, {0x1F000, 0x1FFFF}});
}

// Code points known to start a cluster of their own after a quote or comma (not Extend, ZWJ or
// SpacingMark): common letters, CJK, kana, Hangul syllables, symbols and emoji bases.
bool neverJoinsPrevious(char32_t c) {
  return c < 0x0300 || inRanges(c, {{0x0370, 0x0482},
                                    {0x2010, 0x2027},
                                    {0x2190, 0x2BFF},
                                    {0x3000, 0x3029},
                                    {0x3030, 0x3098},
                                    {0x309B, 0x30FF},
                                    {0x3400, 0x4DBF},
                                    {0x4E00, 0x9FFF},
                                    {0xAC00, 0xD7A3},
                                    {0xFF01, 0xFF9D},
                                    {0x1F300, 0x1F3FA},
                                    {0x1F400, 0x1FAFF}});
}

// A double quote or comma byte is a character of its own unless a neighbour joins its grapheme
// cluster (a combining mark after it, a prepended mark before it).
bool standsAlone(std::string_view line, std::size_t i) {
  if (i > 0 && static_cast<unsigned char>(line[i - 1]) >= 0x80) {
    auto before = codePointEndingAt(line, i);
    if (!before || !neverJoinsNext(*before)) return false;
  }
  if (i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) >= 0x80) {
    auto after = codePointAt(line, i + 1);
    if (!after || !neverJoinsPrevious(*after)) return false;
  }
  return true;
}

// Splits lines into fields. Lines without quotes come back as views into the line; the others are
// unquoted into scratch strings that live until the next split.
class Splitter {
 public:
  // The fields of `line`, valid until the next call.
  const std::vector<std::string_view>& split(std::string_view line) {
    views_.clear();
    if (line.find('"') == std::string_view::npos && splitPlain(line)) return views_;
    views_.clear();
    std::size_t count = splitQuoted(line);
    if (count == 0) count = splitClusters(line);
    for (std::size_t k = 0; k < count; ++k) views_.push_back(scratch_[k]);
    return views_;
  }

 private:
  bool splitPlain(std::string_view line) {
    std::size_t start = 0;
    for (;;) {
      const void* hit = std::memchr(line.data() + start, ',', line.size() - start);
      if (!hit) break;
      std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - line.data());
      if (!standsAlone(line, at)) return false;
      views_.push_back(line.substr(start, at - start));
      start = at + 1;
    }
    views_.push_back(line.substr(start));
    return true;
  }

  std::string& field(std::size_t k) {
    if (k == scratch_.size()) scratch_.emplace_back();
    return scratch_[k];
  }

  // Byte walk; 0 when a quote or comma might be part of a larger cluster.
  std::size_t splitQuoted(std::string_view line) {
    std::size_t k = 0;
    field(k).clear();
    bool inQuotes = false;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
      std::size_t j = i;
      if (inQuotes) {
        while (j < n && line[j] != '"') ++j;
      } else {
        while (j < n && line[j] != '"' && line[j] != ',') ++j;
      }
      field(k).append(line.data() + i, j - i);
      if (j == n) break;
      if (!standsAlone(line, j)) return 0;
      if (!inQuotes) {
        if (line[j] == '"') {
          inQuotes = true;
        } else {
          field(++k).clear();
        }
        i = j + 1;
        continue;
      }
      if (j + 1 == n) break;  // a closing quote at the end ends the line
      if (line[j + 1] == '"') {
        if (!standsAlone(line, j + 1)) return 0;
        field(k) += '"';
        i = j + 2;
      } else {
        inQuotes = false;  // the next character is handled outside quotes
        i = j + 1;
      }
    }
    return k + 1;
  }

  // The same walk over grapheme clusters.
  std::size_t splitClusters(std::string_view line) {
    std::vector<std::string_view> clusters = text::graphemes(line);
    std::size_t k = 0;
    field(k).clear();
    bool inQuotes = false;
    for (std::size_t c = 0; c < clusters.size(); ++c) {
      std::string_view cluster = clusters[c];
      if (!inQuotes) {
        if (cluster == "\"") {
          inQuotes = true;
        } else if (cluster == ",") {
          field(++k).clear();
        } else {
          field(k) += cluster;
        }
      } else if (cluster != "\"") {
        field(k) += cluster;
      } else if (c + 1 == clusters.size()) {
        break;
      } else if (clusters[c + 1] == "\"") {
        field(k) += '"';
        ++c;
      } else {
        inQuotes = false;
      }
    }
    return k + 1;
  }

  std::vector<std::string_view> views_;
  std::vector<std::string> scratch_;
};

// Lines are split at line feeds that are characters of their own (a line feed right after a carriage
// return belongs to that cluster); empty lines are dropped and the first line is the header.
bool isSplitAt(std::string_view text, std::size_t at) {
  return at == 0 || text[at - 1] != '\r';
}

std::size_t nextSplit(std::string_view text, std::size_t from) {
  while (from < text.size()) {
    const void* hit = std::memchr(text.data() + from, '\n', text.size() - from);
    if (!hit) break;
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (isSplitAt(text, at)) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

// Where the data lines begin: after the first non-empty line; npos when there is no second line.
std::size_t bodyStart(std::string_view text) {
  std::size_t start = 0;
  for (;;) {
    std::size_t at = nextSplit(text, start);
    if (at == std::string_view::npos) return std::string_view::npos;
    if (at > start) return at + 1;
    start = at + 1;
  }
}

// Data lines from the last one back.
class LinesNewestFirst {
 public:
  explicit LinesNewestFirst(std::string_view text)
      : text_(text), begin_(bodyStart(text)), end_(text.size()) {}
  std::optional<std::string_view> next() {
    if (begin_ == std::string_view::npos) return std::nullopt;
    while (end_ > begin_) {
      std::size_t searchEnd = end_;
      std::size_t split = std::string_view::npos;
      while (searchEnd > begin_) {
        const void* hit = ::memrchr(text_.data() + begin_, '\n', searchEnd - begin_);
        if (!hit) break;
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
        if (isSplitAt(text_, at)) {
          split = at;
          break;
        }
        searchEnd = at;
      }
      std::size_t lineStart = split == std::string_view::npos ? begin_ : split + 1;
      std::string_view line = text_.substr(lineStart, end_ - lineStart);
      end_ = split == std::string_view::npos ? begin_ : split;
      if (!line.empty()) return line;
    }
    return std::nullopt;
  }

 private:
  std::string_view text_;
  std::size_t begin_;
  std::size_t end_;
};

std::size_t lineFeedCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t from = 0; from < text.size(); ++count) {
    const void* hit = std::memchr(text.data() + from, '\n', text.size() - from);
    if (!hit) break;
    from = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) + 1;
  }
  return count;
}

template <class Visit>
void forEachDataLine(std::string_view text, Visit visit) {
  std::size_t start = bodyStart(text);
  if (start == std::string_view::npos) return;
  while (start < text.size()) {
    std::size_t at = nextSplit(text, start);
    if (at == std::string_view::npos) at = text.size();
    if (at > start) visit(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string pathLabel(std::string_view field) {
  if (auto path = capturePathFromRawValue(field)) return std::string(displayLabel(*path));
  return {};
}

}  // namespace

std::filesystem::path TimingRow::timingsFolder() {
  return paths::homePath("Library/Logs/Tarvo");
}

std::filesystem::path TimingRow::timingsFile() {
  return timingsFolder() / "timings.csv";
}

void TimingRow::appendToTimingsFile(const TimingRow& row) {
  appendToTimingsFile(row, timingsFile());
}

void TimingRow::appendToTimingsFile(const TimingRow& row, const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path folder = file.parent_path();
  if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec)) &&
      !paths::createPrivateDirectories(folder)) {
    TARVO_LOG(history, "could not create the timings folder");
    return;
  }
  std::string line = csvLine(row);
  line += '\n';

  // Closing releases the lock.
  const fd::UniqueFd out(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!out) {
    TARVO_LOG(history, "opening the timings file failed, errno ", errno);
    return;
  }
  if (!lockExclusive(out.get())) {
    TARVO_LOG(history, "the timings file stayed locked, errno ", errno, "; row dropped");
    return;
  }
  off_t end = ::lseek(out.get(), 0, SEEK_END);
  std::string bytes;
  if (end <= 0) {
    bytes.reserve(kHeader.size() + 1 + line.size());
    bytes += kHeader;
    bytes += '\n';
  }
  bytes += line;
  if (!fd::writeAll(out.get(), bytes))
    TARVO_LOG(history, "appending ", bytes.size(), " bytes to the timings file failed, errno ", errno);
}

std::string TimingRow::csvLine(const TimingRow& row) {
  std::string out;
  out.reserve(96 + row.app.size() + row.status.size());
  out += formatTimestamp(row.ts);
  out += ',';
  appendQuoted(out, row.app);
  out += ',';
  if (row.path) out += rawValue(*row.path);
  for (std::int64_t value : {row.captureMs, row.frameMs, row.totalMs, row.textChars}) {
    out += ',';
    out += std::to_string(value);
  }
  out += ',';
  out += row.selectionOnly ? "true" : "false";
  out += ',';
  out += std::to_string(row.layer);
  out += ',';
  appendQuoted(out, row.status);
  return out;
}

std::vector<std::string> TimingRow::csvFields(std::string_view line) {
  Splitter splitter;
  const auto& fields = splitter.split(line);
  return std::vector<std::string>(fields.begin(), fields.end());
}

std::vector<std::vector<std::string>> TimingRow::parseRows(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  Splitter splitter;
  forEachDataLine(text, [&](std::string_view line) {
    const auto& fields = splitter.split(line);
    if (fields.size() == kColumns) rows.emplace_back(fields.begin(), fields.end());
  });
  return rows;
}

std::size_t TimingRow::dataStart(std::string_view text) {
  return bodyStart(text);
}

std::vector<HomeTimingRow> TimingRow::homeRows(std::string_view text, std::int64_t limit) {
  std::vector<HomeTimingRow> rows;
  if (limit <= 0) return rows;
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(limit, SIZE_MAX));
  rows.reserve(std::min(wanted, lineFeedCount(text) + 1));
  Splitter splitter;
  LinesNewestFirst lines(text);
  while (rows.size() < wanted) {
    auto line = lines.next();
    if (!line) break;
    const auto& f = splitter.split(*line);
    if (f.size() != kColumns) continue;
    rows.push_back(HomeTimingRow{std::string(f[kTsColumn]), std::string(f[kAppColumn]),
                                 pathLabel(f[kPathColumn]), parseInt64(f[kTotalMsColumn]).value_or(0),
                                 std::string(f[kStatusColumn])});
  }
  return rows;
}

std::optional<std::int64_t> TimingRow::p90TotalMs(std::string_view text, std::int64_t last) {
  if (last <= 0) return std::nullopt;
  const std::size_t window = static_cast<std::size_t>(std::min<std::uint64_t>(last, SIZE_MAX));
  std::size_t seen = 0;
  std::vector<std::int64_t> values;
  Splitter splitter;
  LinesNewestFirst lines(text);
  while (seen < window) {
    auto line = lines.next();
    if (!line) break;
    const auto& f = splitter.split(*line);
    if (f.size() != kColumns) continue;
    ++seen;
    if (auto value = parseInt64(f[kTotalMsColumn])) values.push_back(*value);
  }
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const std::size_t m = values.size();
  double position = static_cast<double>(m - 1) * 0.9;
  std::size_t index = std::min(static_cast<std::size_t>(std::max(position, 0.0)), m - 1);
  return values[index];
}

std::string TimingRow::formatTimestamp(Date date) {
  return iso8601::format(date);
}

std::optional<Date> TimingRow::parseTimestamp(std::string_view text) {
  return iso8601::parse(text);
}

}  // namespace tarvo
