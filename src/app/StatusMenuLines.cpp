/*
 * Builds the texts of the status menu's capture and account lines. The log search offers rows to a
 * filter, and the accepted row supplies both the time and the app name of the finished line.
 * Account text depends on the passed state alone, so the two functions share nothing.
 */
#include "app/StatusMenuLines.h"

#include "history/NewestTimingRow.h"
#include "support/LocalTime.h"
#include "support/Text.h"

namespace tarvo {
namespace MenuStatus {
namespace {

// Sent (ok or fallback), an assistant's only when it asked for a capture, at a time that parses.
std::optional<Date> deliveredAt(const HomeTimingRow& row) {
  const std::string& s = row.status;
  if (!(s.starts_with("ok") || s.starts_with("fallback"))) return std::nullopt;
  // "ok;source=mcp:Claude;tool=tarvo_status" passes the prefix test and is dropped here; the tool
  // must be the very end of the status.
  if (s.find(";source=mcp:") != std::string::npos && !s.ends_with(";tool=tarvo_capture")) return std::nullopt;
  return TimingRow::parseTimestamp(row.time);
}

}  // namespace

std::string lastCaptureLine(const std::filesystem::path& file, Date now, std::string_view timeZoneID,
                            std::string_view localeID) {
  // Written by the filter and read after the search, so a found row implies a parsed time here.
  std::optional<Date> at;
  const NewestTimingRow latest = NewestTimingRow::find(file, [&at](const HomeTimingRow& row) {
    at = deliveredAt(row);
    return at.has_value();
  });
  if (!latest.row) return "No captures yet";
  const Date d = *at;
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

  // Decoded first so that whitespace is judged by whole code points; "Google  Chrome" becomes
  // "Google Chrome".
  std::u32string app = text::toUtf32(latest.row->app);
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
  // The last word has no whitespace behind it to flush it.
  flush();
  std::string line = "Last capture " + when;
  if (!words.empty()) line += " \u00B7 " + words;
  return line;
}

AccountItem accountItem(const std::optional<AccountState>& state) {
  if (!state || state->which() != AccountState::Case::signedIn) return {"Signed out", true};
  // Avoids "Signed in as Signed in" when the label is only the generic text.
  if (state->label() == "Signed in") return {"Signed in", false};
  return {"Signed in as " + state->label(), false};
}

}  // namespace MenuStatus

}  // namespace tarvo
