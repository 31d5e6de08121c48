#pragma once
// What the newest captures say about reading Chrome, and the texts the home page derives from it.
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ChromeReadinessState.h"
#include "core/TimingRow.h"

namespace tarvo {

class ChromeTileState {
 public:
  enum class Case { failing, working, reflectsCheckResult };

  // `reason` is the failure code after "fallback:chrome-".
  static ChromeTileState failing(std::string reason) {
    return ChromeTileState(Case::failing, std::move(reason));
  }
  static ChromeTileState working() { return ChromeTileState(Case::working); }
  static ChromeTileState reflectsCheckResult() { return ChromeTileState(Case::reflectsCheckResult); }

  Case which() const { return case_; }
  // failing only.
  const std::string& reason() const { return reason_; }
  bool operator==(const ChromeTileState&) const = default;

  // What one row says, if anything: a Chrome row whose status begins "ok" is working; any row
  // whose status begins "fallback:chrome-" is failing; every other row says nothing.
  static std::optional<ChromeTileState> decidedBy(const HomeTimingRow& row);
  // The first deciding row, walking newest first; none decides: reflectsCheckResult.
  template <class It>
  static ChromeTileState fromRecentEntries(It newestFirst, It end) {
    for (; newestFirst != end; ++newestFirst)
      if (auto decided = decidedBy(*newestFirst)) return *decided;
    return reflectsCheckResult();
  }
  static ChromeTileState fromRecentEntries(const std::vector<HomeTimingRow>& newestFirst) {
    return fromRecentEntries(newestFirst.begin(), newestFirst.end());
  }
  static ChromeTileState fromRecentEntries(const std::deque<HomeTimingRow>& newestFirst) {
    return fromRecentEntries(newestFirst.begin(), newestFirst.end());
  }

  // "Working", "Not working — <failure>", or the saved check result's words.
  std::string text(ChromeReadinessState readiness) const;
  // Exactly when chromeLine gives a line for the same values.
  bool hasChromeLine(ChromeReadinessState readiness) const;

 private:
  explicit ChromeTileState(Case c, std::string reason = {}) : case_(c), reason_(std::move(reason)) {}
  Case case_;
  std::string reason_;
};

// The home page's Chrome line: none while working or while the check found nothing wrong.
std::optional<std::string> chromeLine(const ChromeTileState& tile, ChromeReadinessState readiness);

}  // namespace tarvo
