/*
 * Turns the timings log into a percentile and lays out the report line by line. The percentile has
 * two routes: over text already in hand, or over just the tail of the file. Both file reads pass
 * through the same UTF-8 check, so a missing file and undecodable text both end as none.
 * diagnosticsReport itself reads no file; its caller supplies the rows and the percentile.
 */
#include "ui/state/DiagnosticsReport.h"

#include "core/VersionTexts.h"
#include "history/NewestTimingRow.h"
#include "support/Paths.h"
#include "support/PlatformTexts.h"
#include "support/Text.h"

namespace tarvo {
namespace {

constexpr std::size_t kListedRows = 10;
constexpr std::int64_t kP90Rows = 30;

std::optional<std::string> utf8(std::optional<std::string> text) {
  // One invalid byte rejects the whole text, not just the row holding it.
  if (!text || !text::isValidUtf8(*text)) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> timingsLogText() {
  return utf8(paths::readFile(TimingRow::timingsFile()));
}

std::optional<std::int64_t> timingsP90(const std::optional<std::string>& logText) {
  if (!logText) return std::nullopt;
  return TimingRow::p90TotalMs(*logText, kP90Rows);
}

std::optional<std::int64_t> timingsP90() {
  return timingsP90(utf8(NewestTimingRow::tail(TimingRow::timingsFile(), kP90Rows)));
}

std::string p90Line(std::optional<std::int64_t> p90) {
  if (!p90) return "p90 last 30: no captures yet";
  return "p90 last 30: " + std::to_string(*p90) + " ms";
}

std::string diagnosticsReport(const StatusTileStates& states, std::string_view appVersion,
                              std::string_view osVersion, const std::vector<HomeTimingRow>& rows,
                              std::string_view buildCommit, std::optional<std::int64_t> p90) {
  const std::string version(appVersion);
  std::vector<std::string> lines = {
      "Tarvo AI diagnostics",
      "App version: " + version,
      std::string(platformtexts::kOsVersionLabel) + std::string(osVersion),
      "Tarvo AI " + version + " (" + shortBuildIdentifier(buildCommit) + ")",
      p90Line(p90),
      "Accessibility: " + states.accessibility,
      "Chrome: " + states.chrome,
  };
  if (states.account) lines.push_back("Account: " + *states.account);
  lines.push_back("Hotkey: " + states.hotkey);
  lines.push_back("Recent timings (app, path, ms, status):");
  // The cap keeps the front of rows, so with newest-first input the oldest are dropped: of twelve
  // rows, indexes 0 to 9 are listed.
  for (std::size_t i = 0; i < rows.size() && i < kListedRows; ++i) {
    const HomeTimingRow& r = rows[i];
    lines.push_back("  " + r.app + ", " + r.pathLabel + ", " + std::to_string(r.totalMs) + "ms, " + r.status);
  }
  if (rows.empty()) lines.push_back("  (none)");

  std::string report;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // LF goes between lines only, so the report has no trailing newline.
    if (i > 0) report += '\n';
    report += lines[i];
  }
  return report;
}

}  // namespace tarvo
