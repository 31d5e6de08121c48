/*
 * Keeps captures on disk as text files: the name carries the date and app, the first line is a
 * header and the rest is the captured text, with an optional .jpg under the same stem. Saving
 * picks a free stem, writes the file and then prunes. Listing orders files by the dates in their
 * names before opening them, and parse gives back a whole capture or none. Pruning works from
 * names and the retention setting without reading contents. The first prune notice is shared state
 * behind a mutex.
 */
#include "history/CaptureStore.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>

#include "core/LastCapture.h"
#include "support/Integers.h"
#include "support/Iso8601.h"
#include "support/Log.h"
#include "support/Paths.h"
#include "support/Text.h"

namespace tarvo {
namespace fs = std::filesystem;
namespace {

// Counted in graphemes, hyphens included. Whichever of the two limits is met first ends the slug.
constexpr std::size_t kSlugCharacters = 64;
// A file name must stay under the 255-byte limit with its counter, extension and the atomic
// write's temporary decoration; 64 characters of four bytes each would not.
constexpr std::size_t kSlugBytes = 200;

// A pattern that does not compile is null here, and firstMatch then reports no match, so names or
// headers are rejected instead of crashing.
struct Patterns {
  std::unique_ptr<icu::RegexPattern> fileName;
  std::unique_ptr<icu::RegexPattern> header;
};

std::unique_ptr<icu::RegexPattern> compile(std::string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))), 0,
      parseError, status));
  if (U_FAILURE(status)) return nullptr;
  return compiled;
}

const Patterns& patterns() {
  // Compiled once, on first use, even when several threads arrive together.
  static const Patterns compiled{compile(CaptureStore::kFileNamePattern),
                                 compile(CaptureStore::kHeaderPattern)};
  return compiled;
}

// The groups of the first match, as UTF-8; none without a match. Groups that took no part are empty.
std::optional<std::vector<std::string>> firstMatch(const icu::RegexPattern* pattern, std::string_view input,
                                                   std::initializer_list<int> groups) {
  if (pattern == nullptr) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(input.data(), static_cast<int32_t>(input.size())));
  // The matcher refers to the text instead of copying it, so the text must outlive the reading of
  // the groups.
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
  if (U_FAILURE(status) || !matcher || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
  std::vector<std::string> out;
  for (int g : groups) {
    std::string utf8;
    matcher->group(g, status).toUTF8String(utf8);
    if (U_FAILURE(status)) return std::nullopt;
    out.push_back(std::move(utf8));
  }
  return out;
}

bool isSlugCharacter(std::string_view grapheme) {
  // Four bytes hold the longest UTF-8 code point, and the first code point alone decides: an
  // accent that follows its letter goes along with it. Letters and numerals of any script pass.
  const auto scalars = text::toUtf32(grapheme.substr(0, std::min<std::size_t>(grapheme.size(), 4)));
  if (scalars.empty()) return false;
  const auto c = static_cast<UChar32>(scalars.front());
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
         u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Half away from zero; a value beyond the 64-bit range is held at its edge and one that is not a
// number is written as 0, so a strange frame never stops a save.
std::string roundedCoordinate(double value) {
  if (!std::isfinite(value)) return "0";
  const double rounded = std::round(value);
  // The constant is 2^63, one more than the largest 64-bit value, so equality must be caught as
  // well: casting it would be undefined. Within the range, 2.5 gives 3 and -2.5 gives -3.
  if (rounded >= 9.2233720368547758e18) return std::to_string(std::numeric_limits<std::int64_t>::max());
  if (rounded <= -9.2233720368547758e18) return std::to_string(std::numeric_limits<std::int64_t>::min());
  return std::to_string(static_cast<std::int64_t>(rounded));
}

std::string_view tiledText(AXTiledPosition tiled) {
  using Tiled = AXTiledPosition;
  switch (tiled) {
    case Tiled::nonRightmost:
      return "nonrightmost";
    case Tiled::rightmost:
      return "rightmost";
    case Tiled::none:
      break;
  }
  return "none";
}

std::string_view yesNo(bool flag) {
  return flag ? "yes" : "no";
}

bool endsWith(std::string_view name, std::string_view suffix) {
  return name.ends_with(suffix);
}

// Names of the folder in listing order; none when it cannot be listed.
std::optional<std::vector<std::string>> names(const fs::path& folder) {
  // The error code form keeps a missing folder from throwing. An error part way through ends the
  // listing but keeps the names read so far.
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    out.push_back(it->path().filename().string());
  }
  return out;
}

// The ".txt" names that carry a date, newest first (stable for equal dates): the order list gives.
std::vector<std::string> datedCaptureNames(const fs::path& folder) {
  // Sorts on the parsed dates, taken from the names alone, so no file is opened here. Names
  // without a date drop out.
  std::vector<std::pair<Date, std::string>> dated;
  if (auto all = names(folder))
    for (auto& name : *all)
      if (endsWith(name, ".txt"))
        if (auto date = CaptureStore::timestamp(name)) dated.emplace_back(*date, std::move(name));
  std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  out.reserve(dated.size());
  for (auto& entry : dated) out.push_back(std::move(entry.second));
  return out;
}

bool pathExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// The result is ignored, so a file already gone is no error. A symbolic link is removed itself,
// not its target.
void removeFile(const fs::path& p) {
  ::unlink(p.c_str());
}

// Guards storedNotice(); hold it for both reading and writing the notice.
std::mutex& noticeLock() {
  static std::mutex m;
  return m;
}
std::optional<CaptureStore::PruneNotice>& storedNotice() {
  static std::optional<CaptureStore::PruneNotice> notice;
  return notice;
}

}  // namespace

fs::path CaptureStore::folder() {
  return paths::homePath(kFolder);
}

// Runs of other characters become one hyphen, and none is kept at either end: "My  App (2)" gives
// "my-app-2". A name with no letter or numeral gives "app".
std::string CaptureStore::slug(std::string_view appName) {
  const std::string lower = text::lowercased(appName);
  std::string out;
  std::size_t characters = 0;
  bool lastWasHyphen = false;
  for (std::string_view g : text::graphemes(lower)) {
    if (characters >= kSlugCharacters) break;
    if (isSlugCharacter(g)) {
      // Stops before a grapheme that would not fit, so none is cut in half. The hyphen below needs
      // no such check: one that uses up the last bytes makes the next letter stop here, and the
      // final trim removes it.
      if (out.size() + g.size() > kSlugBytes) break;
      out += g;
      ++characters;
      lastWasHyphen = false;
    } else if (!lastWasHyphen && !out.empty()) {
      out += '-';
      ++characters;
      lastWasHyphen = true;
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? "app" : out;
}

std::string CaptureStore::uniqueStem(const TimingRow& row, const fs::path& folder) {
  const std::string base = iso8601::format(row.ts) + "-" + slug(row.app);
  std::string stem = base;
  // Both extensions are tested because text and picture share a stem; a leftover picture must not
  // attach itself to a new capture. Names run base, base-2, base-3.
  for (std::int64_t counter = 2; pathExists(folder / (stem + ".txt")) || pathExists(folder / (stem + ".jpg"));
       ++counter) {
    stem = base + "-" + std::to_string(counter);
  }
  return stem;
}

std::string CaptureStore::headerLine(const TimingRow& row, bool image, bool pane, const AXWalkCounters& walk,
                                     std::optional<AXWalkSource> walkSource, std::int64_t qualifying,
                                     bool timedOut, const std::optional<AXRegionWinner>& winner) {
  std::string line = "# app=";
  // A line break in the app name would end the header early, since parse splits at the first
  // newline, and push the remaining fields into the body.
  line += text::replaceLineBreaks(row.app, " ");
  line += " path=";
  if (row.path) line += rawValue(*row.path);
  line += " status=" + row.status;
  line += " totalMs=" + std::to_string(row.totalMs);
  line += image ? " image=yes" : " image=none";
  line += " walk=visited:" + std::to_string(walk.visited) + ",text:" + std::to_string(walk.text) +
          ",capped:" + std::to_string(walk.capped) + ",zero:" + std::to_string(walk.zero) +
          ",role:" + std::to_string(walk.role);
  line += " walksrc=";
  line += walkSource ? rawValue(*walkSource) : std::string_view("none");
  line += " region=qualifying:" + std::to_string(qualifying) + ",timedout:";
  line += yesNo(timedOut);
  line += " winner=";
  if (winner) {
    line += "pos:" + std::to_string(winner->position) + ",role:" + winner->role +
            ",frame:" + roundedCoordinate(winner->frame.x) + "." + roundedCoordinate(winner->frame.y) + "." +
            roundedCoordinate(winner->frame.width) + "." + roundedCoordinate(winner->frame.height) +
            ",tiled:";
    line += tiledText(winner->tiledPosition);
    line += ",admitted:";
    line += yesNo(winner->admittedByRootContentRule);
  } else {
    line += "none";
  }
  line += " pane=";
  line += yesNo(pane);
  return line;
}

std::optional<CaptureStore::HeaderFields> CaptureStore::parseHeaderLine(std::string_view line) {
  auto groups = firstMatch(patterns().header.get(), line, {1, 2, 3, 4});
  if (!groups) return std::nullopt;
  // The total must also fit 64 bits; a longer run of digits voids the whole header, not just this
  // field.
  auto totalMs = parseInt64((*groups)[3]);
  if (!totalMs) return std::nullopt;
  return HeaderFields{std::move((*groups)[0]), std::move((*groups)[1]), std::move((*groups)[2]), *totalMs};
}

std::optional<Date> CaptureStore::timestamp(std::string_view fileName) {
  auto groups = firstMatch(patterns().fileName.get(), fileName, {1});
  if (!groups) return std::nullopt;
  // Matching the name pattern is not enough: the captured text must also parse as a time, or the
  // name counts as undated.
  return iso8601::parse((*groups)[0]);
}

// Gives none unless the file can be read, is valid UTF-8, starts with a matching header and has a
// date in its name. The cache and both listing functions rely on this to skip stray text files.
std::optional<SavedCapture> CaptureStore::parse(std::string_view fileName, const fs::path& folder) {
  const fs::path url = folder / fs::path(std::string(fileName));
  auto contents = paths::readRegularFile(url, kMaxFileBytes);
  if (!contents || !text::isValidUtf8(*contents)) return std::nullopt;
  const std::size_t firstLineEnd = contents->find('\n');
  const std::string_view all(*contents);
  const std::string_view headerLine = all.substr(0, firstLineEnd);
  // Without a newline the whole file is the header line and the body is empty. These views point
  // into contents, so what the capture keeps is copied out below.
  const std::string_view body =
      firstLineEnd == std::string_view::npos ? std::string_view() : all.substr(firstLineEnd + 1);
  auto fields = parseHeaderLine(headerLine);
  if (!fields) return std::nullopt;
  auto date = timestamp(fileName);
  if (!date) return std::nullopt;
  fs::path image = url;
  image.replace_extension(".jpg");
  SavedCapture capture;
  capture.id = std::string(fileName);
  capture.url = url;
  capture.timestamp = *date;
  capture.app = std::move(fields->app);
  capture.path = std::move(fields->path);
  capture.status = std::move(fields->status);
  capture.totalMs = fields->totalMs;
  // The first line of the body, which also stays in the body: after the "# app=" line, "Title" and
  // "Text" on two lines give the header "Title" and a body with both.
  capture.header = std::string(body.substr(0, body.find('\n')));
  capture.body = std::string(body);
  // Taken from the disk, not from the image field of the header, so a picture added or removed
  // later is reported as it is now.
  if (pathExists(image)) capture.imageURL = image;
  return capture;
}

std::vector<SavedCapture> CaptureStore::list() {
  return list(folder());
}

std::vector<SavedCapture> CaptureStore::list(const fs::path& folder) {
  std::vector<SavedCapture> out;
  for (const auto& name : datedCaptureNames(folder))
    if (auto capture = parse(name, folder)) out.push_back(std::move(*capture));
  return out;
}

std::optional<SavedCapture> CaptureStore::newest() {
  return newest(folder());
}

// Only the names are sorted: a week of captures is thousands of files, and a paste wants one.
std::optional<SavedCapture> CaptureStore::newest(const fs::path& folder) {
  // Walks on past files that do not parse, so a damaged newest file yields the next older capture.
  for (const auto& name : datedCaptureNames(folder))
    if (auto capture = parse(name, folder)) return capture;
  return std::nullopt;
}

std::int64_t CaptureStore::prune(PreferenceDomain& preferences, Date now) {
  return prune(preferences, now, folder());
}

std::int64_t CaptureStore::prune(PreferenceDomain& preferences, Date now, const fs::path& folder) {
  auto all = names(folder);
  if (!all) return 0;
  std::int64_t count = 0;
  for (const auto& name : *all) {
    const bool isText = endsWith(name, ".txt");
    if (!isText && !endsWith(name, ".jpg")) continue;
    auto date = timestamp(name);
    // Files without a date in their name stay, even when retention is off.
    if (!date) continue;
    // Read per file, so a setting changed while pruning applies to the files still ahead.
    auto window = CaptureRetention::current(preferences).windowSeconds();
    // A file exactly at the edge is kept: with a 24-hour window, one 86,400 seconds old stays and
    // one 86,401 seconds old goes. With no window the test is skipped and the file is removed
    // whatever its age.
    if (window && *date >= now - std::chrono::seconds(*window)) continue;
    removeFile(folder / name);
    // Pictures are not counted, so a text with its picture adds one.
    if (isText) ++count;
  }
  if (count > 0) {
    std::lock_guard lock(noticeLock());
    // Just the first pruning that counted a text is recorded; later ones leave the notice as it is
    // until it is reset.
    if (!storedNotice()) storedNotice() = PruneNotice{count, CaptureRetention::current(preferences)};
  }
  return count;
}

std::optional<CaptureStore::PruneNotice> CaptureStore::firstPruneNotice() {
  std::lock_guard lock(noticeLock());
  return storedNotice();
}

void CaptureStore::resetFirstPruneNoticeForTests() {
  std::lock_guard lock(noticeLock());
  storedNotice().reset();
}

void CaptureStore::deleteCapture(const SavedCapture& capture) {
  removeFile(capture.url);
  if (capture.imageURL) removeFile(*capture.imageURL);
  // The remembered last capture is cleared only when it holds this same text, so deleting an older
  // capture leaves a newer one available.
  lastCapture::clearTextIfEquals(capture.body);
}

void CaptureStore::deleteAll() {
  deleteAll(folder());
}

void CaptureStore::deleteAll(const fs::path& folder) {
  auto all = names(folder);
  if (!all) return;
  for (const auto& name : *all) {
    // Goes by extension alone, so undated files that prune would leave are removed too.
    if (endsWith(name, ".txt") || endsWith(name, ".jpg")) removeFile(folder / name);
  }
  lastCapture::clearText();
}

bool CaptureStore::save(PreferenceDomain& preferences, const TimingRow& row, std::string_view headerLine,
                        std::string_view block, Date now) {
  // With retention off nothing is written, and pruning is skipped as well.
  if (CaptureRetention::current(preferences) == CaptureRetention::off) return false;
  const fs::path dir = folder();
  bool written = false;
  if (paths::createPrivateDirectories(dir)) {
    const fs::path file = dir / (uniqueStem(row, dir) + ".txt");
    std::string contents;
    contents.reserve(headerLine.size() + 1 + block.size());
    // This newline is the one parse splits on, so headerLine itself must not contain any.
    contents.append(headerLine).append("\n").append(block);
    written = paths::atomicWrite(file, contents);
    // Logs the size alone, which keeps the captured text out of the log.
    if (!written) TARVO_LOG(history, "saving a ", contents.size(), "-byte capture failed");
  } else {
    TARVO_LOG(history, "could not create the captures folder");
  }
  // Runs after a failed write too, so old captures still expire. It uses the folder resolved
  // above, the same one the file went to.
  prune(preferences, now, dir);
  return written;
}

}  // namespace tarvo
