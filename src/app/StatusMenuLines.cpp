#include "app/StatusMenuLines.h"

#include <fcntl.h>
#include <unistd.h>

#include "support/Fd.h"
#include "support/LocalTime.h"
#include "support/Text.h"

namespace tarvo {
namespace MenuStatus {
namespace {

// The status field (after the last comma) or a quoted status field starts with ok or fallback.
bool looksDelivered(std::string_view line) {
  auto comma = line.rfind(',');
  if (comma != std::string_view::npos) {
    std::string_view last = line.substr(comma + 1);
    if (last.starts_with("ok") || last.starts_with("fallback")) return true;
  }
  return line.find('"') != std::string_view::npos &&
         (line.find(",\"ok") != std::string_view::npos || line.find(",\"fallback") != std::string_view::npos);
}

}  // namespace

std::vector<HomeTimingRow> recentTimingRows(const std::filesystem::path& file,
                                            const std::vector<std::size_t>& tailSizes) {
  const fd::UniqueFd f(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!f) return {};
  off_t length = ::lseek(f.get(), 0, SEEK_END);
  if (length <= 0) return {};
  const auto L = std::size_t(length);
  for (std::size_t T : tailSizes) {
    std::size_t n = std::min(T, L);
    std::string bytes(n, '\0');
    ssize_t got = ::pread(f.get(), bytes.data(), n, off_t(L - n));
    if (got <= 0) return {};
    bytes.resize(std::size_t(got));
    std::string text = text::sanitizeUtf8(bytes);
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
      auto lf = text.find('\n', start);
      std::string_view line(text.data() + start, (lf == std::string::npos ? text.size() : lf) - start);
      if (!line.empty()) lines.push_back(line);
      if (lf == std::string::npos) break;
      start = lf + 1;
    }
    if (n < L && !lines.empty()) lines.erase(lines.begin());
    std::string joined = "header";
    for (auto line : lines)
      if (looksDelivered(line)) joined.append("\n").append(line);
    auto rows = TimingRow::homeRows(joined, TimingRow::kNoLimit);
    if (latestCaptureRow(rows) || T >= L) return rows;
  }
  return {};
}

std::optional<std::pair<HomeTimingRow, Date>> latestCaptureRow(const std::vector<HomeTimingRow>& rows) {
  std::optional<std::pair<HomeTimingRow, Date>> best;
  for (const auto& row : rows) {
    const std::string& s = row.status;
    if (!(s.starts_with("ok") || s.starts_with("fallback"))) continue;
    if (s.find(";source=mcp:") != std::string::npos && !s.ends_with(";tool=tarvo_capture")) continue;
    auto date = TimingRow::parseTimestamp(row.time);
    if (!date) continue;
    if (!best || *date > best->second) best.emplace(row, *date);
  }
  return best;
}

std::string lastCaptureLine(const std::vector<HomeTimingRow>& rows, Date now, std::string_view timeZoneID,
                            std::string_view localeID) {
  auto latest = latestCaptureRow(rows);
  if (!latest) return "No captures yet";
  const Date d = latest->second;
  const LocalTime local{std::string(localeID), std::string(timeZoneID)};
  using Style = LocalTime::Style;
  std::string when;
  switch (local.daysBefore(d, now)) {
    case 0:
      when = local.format(d, Style::none, Style::shortStyle);
      break;
    case 1:
      when = "Yesterday, " + local.format(d, Style::none, Style::shortStyle);
      break;
    default:
      when = local.format(d, Style::shortStyle, Style::shortStyle);
  }

  std::u32string app = text::toUtf32(latest->first.app);
  std::string words;
  std::u32string word;
  auto flush = [&] {
    if (word.empty()) return;
    if (!words.empty()) words += ' ';
    words += text::fromUtf32(word);
    word.clear();
  };
  for (char32_t c : app) {
    if (text::isWhitespaceOrLineBreak(c))
      flush();
    else
      word.push_back(c);
  }
  flush();
  std::string line = "Last capture " + when;
  if (!words.empty()) line += " \u00B7 " + words;
  return line;
}

AccountItem accountItem(const std::optional<AccountState>& state) {
  if (!state || state->which() != AccountState::Case::signedIn) return {"Signed out", true};
  if (state->label() == "Signed in") return {"Signed in", false};
  return {"Signed in as " + state->label(), false};
}

}  // namespace MenuStatus

}  // namespace tarvo
