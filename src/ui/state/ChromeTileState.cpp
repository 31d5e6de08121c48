/*
 * Decides what the Chrome tile says from a history row, or from the readiness check when no row
 * decides. A working or failing state outranks readiness, and chromeLine builds on the same texts
 * but stays silent unless there is a problem to report.
 */
#include "ui/state/ChromeTileState.h"

#include "history/CaptureStatusText.h"

namespace tarvo {
namespace {
constexpr std::string_view kChromeFallback = "fallback:chrome-";
}

std::optional<ChromeTileState> ChromeTileState::decidedBy(const HomeTimingRow& row) {
  // Assistant rows ("ok;source=mcp:...") count as reads of Chrome too.
  if (row.pathLabel == "Chrome" && row.status.starts_with("ok")) return working();
  // The rest of the status is the reason: "fallback:chrome-abc" gives "abc". The path label is not
  // checked here, since the prefix already names Chrome.
  if (row.status.starts_with(kChromeFallback)) return failing(row.status.substr(kChromeFallback.size()));
  return std::nullopt;
}

std::string ChromeTileState::text(ChromeReadinessState readiness) const {
  switch (case_) {
    case Case::failing:
      return "Not working — " + chromeFailureText(reason_);
    case Case::working:
      return "Working";
    case Case::reflectsCheckResult:
      break;
  }
  switch (readiness) {
    case ChromeReadinessState::notChecked:
      return "Not checked";
    case ChromeReadinessState::notSetUp:
      return "Not set up";
    case ChromeReadinessState::ready:
      return "Ready";
  }
  return "Not checked";
}

// Asks chromeLine itself, so the two cannot disagree about when a line exists.
bool ChromeTileState::hasChromeLine(ChromeReadinessState readiness) const {
  return chromeLine(*this, readiness).has_value();
}

std::optional<std::string> chromeLine(const ChromeTileState& tile, ChromeReadinessState readiness) {
  switch (tile.which()) {
    case ChromeTileState::Case::working:
      return std::nullopt;
    case ChromeTileState::Case::reflectsCheckResult:
      if (readiness != ChromeReadinessState::notSetUp) return std::nullopt;
      return "Chrome — Not set up";
    case ChromeTileState::Case::failing:
      return "Chrome — " + tile.text(readiness);
  }
  return std::nullopt;
}

}  // namespace tarvo
